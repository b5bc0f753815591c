#pragma once
// The video module's entry (Libav/): the decoder over libav and the
// libraries it brings, opened beside this library at the first decoder
// (VideoDecoder.cpp). A build with libav linked in calls the same entry
// directly.
#include "Platform/Video/VideoDecoder.h"

#define VELMO_VIDEO_MODULE_ENTRY "VelmoVideoModule"

struct VideoModuleInterface
{
    VideoDecoderBackend* (*createDecoder)();
};

extern "C" const VideoModuleInterface* VelmoVideoModule();
