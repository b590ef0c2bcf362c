// The process-wide list of record download jobs, reached by listener: the
// disk module continues and stops the jobs of its listener.
// Threading: any thread.
#pragma once

namespace MARLOK {

class IFileSystemModuleListener;

// Lets the listener's waiting jobs go on.
void ResumeJobs(IFileSystemModuleListener* listener);
// Stops the listener's jobs and joins their threads (except the calling
// thread's own); the number of jobs ended.
unsigned StopJobs(IFileSystemModuleListener* listener);

}  // namespace MARLOK
