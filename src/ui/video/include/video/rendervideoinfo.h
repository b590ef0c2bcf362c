#pragma once
// One decoded picture handed by a play object to the GUI loop for drawing.
//
// Threading: a plain record; it travels with its frame token and is read on
// the GUI thread while the decoding thread waits.

struct RENDER_VIDEOINFO {
    // I420: Y (width*height), U and V (width/2 * height/2 each), contiguous.
    // Null stands for the absence of a second picture.
    unsigned char* pData = nullptr;
    int nWidth = 0;
    int nHeight = 0;
    int nInsetPos = 0;  // 1: the second picture's inset at the bottom of the play window, else centred
};
