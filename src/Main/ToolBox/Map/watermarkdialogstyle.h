// The window skin of the watermark check window, which its detail window,
// the transcode window and the map window take too (the map with
// "bg_simpleplayer.png" as fill image).
//
// Threading: any thread (fills a record, touches no widget).
#pragma once

struct DialogStyle;

// Fills the record for the size scale (1 or 2) with the fill image
// "bg_monitor.png"; fields it does not name are left as they are.
void FillWaterMarkDialogStyle(DialogStyle& style, int scale);
