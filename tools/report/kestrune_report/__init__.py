"""Reads a finished kestrune45 or kestrune20 run and writes its first moments and plots."""
