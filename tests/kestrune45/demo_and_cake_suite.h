// The suite both continuous solvers' tests share: the demo inputs and the
// cake-eating case, made once per suite, and a model built from either.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support.h"

namespace k45test {

class DemoAndCakeSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo_ = new TempDir;
        cake_ = new TempDir;
        scratch_ = new TempDir;
        makeDemoInputs(demo_->path(), 10, 2);
        makeDemoInputs(cake_->path(), 10, 2);
        // Income, mortality, medical need, taxes, shocks and bequests off; a
        // floor of one dollar of spending.
        editMatrix(cake_->path(), "swchvec.fmt", [](kestrune::Matrix& m) {
            for (int k : {0, 2, 3, 4, 5, 6, 8, 10}) m.data[k] = 0;
        });
        editMatrix(cake_->path(), "asstvec.fmt", [](kestrune::Matrix& m) { m.data[0] = 1; });
    }
    static void TearDownTestSuite() {
        delete demo_;
        delete cake_;
        delete scratch_;
        demo_ = cake_ = scratch_ = nullptr;
    }
    static std::unique_ptr<kestrune45::Model> model(const TempDir& io) {
        auto m = std::make_unique<kestrune45::Model>();
        buildModel(*m, io.path(), scratch_->path());
        m->allocateRules();
        return m;
    }
    inline static TempDir* demo_ = nullptr;
    inline static TempDir* cake_ = nullptr;
    inline static TempDir* scratch_ = nullptr;
};

}  // namespace k45test
