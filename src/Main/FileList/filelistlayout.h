// FileListLayout: the rectangles of the file-list panel's controls as a pure
// function of the client size, the size scale and the search row. Rectangles
// are (left, top, right, bottom); the recorder-disk pane's pixel sizes scale
// too, except the widths that follow the panel.
//
// Threading: a plain value; callable anywhere.
#pragma once

#include "ui/sfwintypes.h"

struct FileListLayout {
    // Local side.
    RECT sourceCombo{};
    RECT addRadio{};
    RECT playModeBtn{};
    RECT deleteBtn{};
    RECT searchRadio{};
    RECT listBackView{};
    RECT searchEdit{};   // search row only
    RECT clearBtn{};     // search row only
    RECT listModeRadio{};
    RECT treeModeRadio{};
    RECT treeCtrl{};     // the thumbnail list takes the same rectangle
    int thumbItemWidth = 0;
    int thumbItemHeight = 0;
    // Recorder-disk pane.
    RECT diskCombo{};
    RECT diskSearchBtn{};
    RECT diskPaneBack{};
    RECT recordList{};
    int columnWidths[7]{};
    RECT pageBarBack{};
    RECT downloadBtn{};
    RECT pageEdit{};
    RECT pageCountStatic{};
    RECT prevPageBtn{};
    RECT nextPageBtn{};
    RECT diskTabBack{};
    RECT filterTabBtn{};
    RECT positionTabBtn{};
    RECT channelLabel{};
    RECT typeLabel{};
    RECT channelBtn{};
    RECT typeCombo{};
    RECT beginTimeLabel{};
    RECT searchTimeLabel{};
    RECT beginDateEdit{};
    RECT beginTimeCtrl{};
    RECT searchDateEdit{};
    RECT searchTimeCtrl{};
    RECT endTimeLabel{};
    RECT endDateEdit{};
    RECT endTimeCtrl{};
    RECT positionSearchBtn{};
    RECT filterSearchBtn{};
    RECT resetBtn{};
};

// width, height: the client size; scale: the size scale (1 or 2); searchRow:
// the search row is shown; toolRowsEnd: where the tool rows end (negative:
// the formula's own end; the search toggle passes trunc(50 x scale)).
FileListLayout ComputeFileListLayout(int width, int height, double scale, bool searchRow, int toolRowsEnd = -1);
