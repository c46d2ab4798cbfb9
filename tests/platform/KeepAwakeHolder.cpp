// Takes the keep-awake hold, tells its parent which mechanism answered, and waits to be killed.
#include "platform/KeepAwake.h"

#include <cstdio>
#include <unistd.h>

int main()
{
    const auto hold = platform::CreateKeepAwake("keep-awake test");
    std::printf("%d\n", static_cast<int>(hold->Mechanism()));
    std::fflush(stdout);
    for (;;)
        pause();
}
