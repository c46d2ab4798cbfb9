// The rdr streams and pixel helpers refuse misuse by throwing rdr::Exception; tests check the
// exact text, which is what a log shows.
#pragma once

#include "WVncMP/rdr/Exception.h"

#include <gtest/gtest.h>

#include <functional>

inline void expectMessage(const std::function<void()>& f, const char* message)
{
    try
    {
        f();
        ADD_FAILURE() << "no exception, expected " << message;
    }
    catch (const rdr::Exception& e)
    {
        EXPECT_STREQ(e.str(), message);
    }
}
