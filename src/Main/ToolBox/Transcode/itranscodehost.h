// ITranscodeHost: where the transcode window hands its job. The file list
// implements it (OnTranscodeListChanged runs its CTranscodeJob; StopTranscode
// is its StopDownload(false), which stops only a transcode job); the tool box
// passes it to CTranscodeDlgEventImp::Create.
//
// Threading: ML_MAIN.
#pragma once

#include <string>
#include <vector>

class ITranscodeHost {
public:
    virtual ~ITranscodeHost() = default;
    // Row i of the window belongs to sources[i] and targets[i]; code is a
    // format code of the window's table (1 AVI, 2 ASF, 5 MP4, 9 TS, 10 PS,
    // 15 FLV).
    virtual void OnTranscodeListChanged(std::vector<std::wstring> sources, std::vector<std::wstring> targets,
                                        int code) = 0;
    virtual void StopTranscode() = 0;
};
