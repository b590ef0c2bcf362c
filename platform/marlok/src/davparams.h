// Codec parameters of a stream description of the own format, for the
// converters. Threading: pure functions.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>

#include "marlok/davformat.h"

namespace MARLOK {

// New parameters (caller frees with avcodec_parameters_free); null when the
// description has no such stream or its values are unusable.
AVCodecParameters* DavVideoParams(const DavStreamDesc& desc);
AVCodecParameters* DavAudioParams(const DavStreamDesc& desc);
// Record type of the description's video and audio; 0 when none.
uint8_t DavVideoRecordType(const DavStreamDesc& desc);
uint8_t DavAudioRecordType(const DavStreamDesc& desc);

}  // namespace MARLOK
