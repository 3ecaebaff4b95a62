// A fresh simulated PC for every test, and small helpers over it.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/sim/sim.h"
#include "runtime/console.h"
#include "runtime/call_site.h"
#include "runtime/end.h"
#include "runtime/failure.h"
#include "runtime/machine_state.h"
#include "runtime/program.h"
#include "runtime/startup.h"
#include "runtime/testing.h"
#include "runtime/text.h"

class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Reset();
        sim::FillVectors();
        ResetStartUpState();
        ClearProgramVariables();
        InitConsole();
        SetRedirectFlags();
        InitTextSpace(space, space + sizeof space);
    }

    // Runs `body`, which must end the program; gives the return code.
    template <class F>
    int Ends(F body) {
        try {
            body();
        } catch (const sim::Terminated& t) {
            return t.code;
        }
        ADD_FAILURE() << "the program did not end";
        return -2;
    }

    static std::string Str(const Text* t) { return std::string(reinterpret_cast<const char*>(t->chars), t->length); }

    // A temporary text holding `s`.
    static Text* Temp(const std::string& s) {
        if (s.empty()) return &EmptyText;
        Text* t = NewTemporary(static_cast<std::uint16_t>(s.size()));
        std::copy(s.begin(), s.end(), WritableChars(t));
        return t;
    }

    alignas(8) std::uint8_t space[4096];
};
