// The program's entry: blocks SIGPIPE before any thread exists, notes the start options, runs
// the application with its delegate and answers the event loop's result. The caller has handed
// the component modules to the framework.
#pragma once

int KestruneMain(int argc, char** argv);
