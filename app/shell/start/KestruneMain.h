// The program's entry: blocks SIGPIPE before any thread exists, notes the start options, runs
// the application with its delegate and answers the event loop's result. The caller has handed
// the component modules to the framework. A program that drives the application in place of a
// person (the end-to-end tests' client) hooks in once the application and its delegate exist,
// before the event loop runs.
#pragma once

#include <functional>

int KestruneMain(int argc, char** argv, const std::function<void()>& beforeEventLoop = {});
