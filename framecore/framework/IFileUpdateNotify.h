// Sink of the file-update monitor: told that a watched file changed.
#pragma once

class IFileUpdateNotify
{
public:
    // The argument carries nothing; the sink reads the file again itself.
    virtual void OnFileUpdate(const char* fileName) = 0;

protected:
    ~IFileUpdateNotify() = default;
};
