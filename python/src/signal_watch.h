// A run that Ctrl-C can stop. Python handles signals only on its main thread
// and only while it holds the GIL, so a long run on that thread would see a
// Ctrl-C only once it is over. Instead the run goes on another thread (one of
// the process's run threads, kept from call to call with their OpenMP teams);
// the caller's thread, without the GIL, looks for signals a few times a
// second and, when a handler raises (KeyboardInterrupt), sets the run's
// cancel flag, waits for the run to stop at its next checkpoint and raises
// the handler's exception.
#pragma once

#include <functional>

#include "driver/run_context.h"

namespace kestrune::python {

// Runs body(cancel) to its end (called with the GIL held; returns with it).
// The exception of a signal handler wins over the body's own (RunCancelled);
// otherwise the body's exception, if any, is rethrown here. Signals are only
// looked for when called on the main thread.
void runWatchingSignals(const std::function<void(const CancelFlag& cancel)>& body);

}  // namespace kestrune::python
