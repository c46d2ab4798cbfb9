// A broken invariant in a fuzz target: trap at once, so that libFuzzer keeps the input.
#pragma once

#define FUZZ_CHECK(cond)                                                                         \
    do                                                                                           \
    {                                                                                            \
        if (!(cond))                                                                             \
            __builtin_trap();                                                                    \
    } while (0)
