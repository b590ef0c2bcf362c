// IDiskUser: a job that reads recorder disks outside the download queue (the
// screenshot copies, the watermark check). A disk is not formatted while one
// of them is at work.
//
// Threading: IsUsingRecorderDisk may be called from any loop.
#pragma once

class IDiskUser {
public:
    virtual ~IDiskUser() = default;
    virtual bool IsUsingRecorderDisk() const = 0;
};
