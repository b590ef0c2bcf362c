#include "filelistlayout.h"

namespace {

int Trunc(double v) { return static_cast<int>(v); }

RECT Rect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }
RECT Sized(int l, int t, int w, int h) { return RECT{l, t, l + w, t + h}; }

}  // namespace

FileListLayout ComputeFileListLayout(int W, int H, double s, bool searchRow, int toolRowsEnd)
{
    FileListLayout o;
    const int rowH = Trunc(36 * s);
    const int ctrlH = Trunc(20 * s - 1);
    const int addW = Trunc(60 * s - 1);
    const int top0 = (rowH - ctrlH) / 2;
    const int cb = top0 + ctrlH;
    const int rb = toolRowsEnd >= 0 ? toolRowsEnd : cb + ctrlH;

    o.sourceCombo = Rect(0, top0, Trunc(W - 2 * s), cb);
    o.addRadio = Rect(Trunc(10 * s), cb, Trunc(10 * s + addW), cb + ctrlH);
    const int x0 = Trunc(W - 3 * ctrlH - 30 * s);
    o.playModeBtn = Sized(x0, cb, ctrlH, ctrlH);
    o.deleteBtn = Sized(Trunc(o.playModeBtn.right + 10 * s), cb, ctrlH, ctrlH);
    o.searchRadio = Sized(Trunc(o.deleteBtn.right + 10 * s), cb, ctrlH, ctrlH);
    o.listBackView = Rect(0, rb, Trunc(W - s), H);

    int t = 0;
    int r = 0;
    int h = 0;
    if (searchRow) {
        const RECT e = Rect(Trunc(2 * s), Trunc(rb + s), Trunc(W - 4 * s), Trunc(rb + 21 * s));
        o.searchEdit = e;
        const int c = Trunc(14 * s - 1);
        const int eh = e.bottom - e.top;
        o.clearBtn = Sized(Trunc(e.right - c - 5 * s), e.top + (eh - c) / 2, c, c);
        t = Trunc(e.bottom + s);
        r = Trunc(W / 2 - s);
        h = Trunc(Trunc(H - 24 * s - rb) - eh - 2 * s);
    } else {
        t = Trunc(rb + s);
        r = W / 2 - 1;
        h = Trunc(H - 24 * s - rb - 2 * s);
    }
    o.listModeRadio = Rect(0, t, r, Trunc(t + 24 * s));
    const int radioW = o.listModeRadio.right - o.listModeRadio.left;
    const int tl = Trunc(r + s);
    o.treeModeRadio = Rect(tl, t, tl + radioW, o.listModeRadio.bottom);
    const int R = o.listModeRadio.bottom;
    o.treeCtrl = Rect(0, R, Trunc(W - 2 * s), R + h);
    o.thumbItemWidth = o.treeCtrl.right - o.treeCtrl.left;
    o.thumbItemHeight = Trunc(65 * s);

    // The recorder-disk pane: its pixel sizes scale with the text (the style
    // sheet doubles the font at scale 2), and are wide enough for their texts.
    auto px = [s](int v) { return Trunc(v * s); };
    o.diskCombo = Rect(3, cb + px(3), Trunc(W - 68 * s), cb + px(31));
    o.diskSearchBtn = Rect(o.diskCombo.right, cb + px(3), Trunc(W - 2 * s), cb + px(31));
    const int B = cb + px(36);
    o.diskPaneBack = Rect(3, B, W - 3, H - px(175));
    o.recordList = Rect(3, B, W - 3, H - px(249) - cb);
    const int listWidth = (o.recordList.right - o.recordList.left) - px(30);
    // The first view holds the check, the channel (its label on two lines)
    // and the whole begin time; the other columns are scrolled to.
    const int widths[7] = {px(30), px(60), px(140), px(140), px(85), Trunc(listWidth * 0.5), px(85)};
    for (int i = 0; i < 7; ++i) o.columnWidths[i] = widths[i];
    const int L = o.recordList.bottom;
    o.pageBarBack = Rect(3, L + px(3), W - 3, L + px(33));
    // The button's image draws an arrow in its first sixth: the centred
    // text clears it from 104 pixels on.
    o.downloadBtn = Sized(3, L + px(5), px(110), px(25));
    o.pageEdit = Rect(px(118), L + px(5), px(158), L + px(29));
    o.pageCountStatic = Rect(px(160), L + px(4), W - px(75), L + px(32));
    o.prevPageBtn = Rect(W - px(73), L + px(5), W - px(38), L + px(30));
    o.nextPageBtn = Rect(W - px(38), L + px(5), W - 3, L + px(30));
    o.diskTabBack = Rect(3, L + px(33), W - 3, H - 3);
    o.filterTabBtn = Rect(5, o.diskTabBack.top + px(4), W - 7, o.diskTabBack.top + px(34));
    const int tabW = o.filterTabBtn.right - o.filterTabBtn.left;
    o.positionTabBtn = o.filterTabBtn;
    o.positionTabBtn.left += tabW + 2;
    o.positionTabBtn.right += tabW + 2;
    const int F = o.filterTabBtn.bottom;
    // Channel and type: the label, then the control up to the right edge.
    // Begin and end time: the label on a row of its own, then the date of
    // ten digits and the time with its spin buttons across the pane (a side
    // by side row of all three does not fit a pane of 256 pixels).
    const int ctrlLeft = px(73);
    const int timeLeft = W - 3 - px(100);
    o.channelLabel = Sized(px(4), F + px(10), px(68), px(25));
    o.typeLabel = Sized(px(4), F + px(40), px(68), px(25));
    o.channelBtn = Rect(ctrlLeft, F + px(10), W - 3, F + px(34));
    o.typeCombo = Rect(ctrlLeft, F + px(40), W - 3, F + px(64));
    auto timeRow = [&](int top, RECT* label, RECT* date, RECT* time) {
        *label = Rect(px(4), F + px(top), W - 3, F + px(top + 18));
        *date = Rect(px(4), F + px(top + 20), timeLeft - px(2), F + px(top + 45));
        *time = Rect(timeLeft, F + px(top + 20), W - 3, F + px(top + 45));
    };
    timeRow(70, &o.beginTimeLabel, &o.beginDateEdit, &o.beginTimeCtrl);
    timeRow(120, &o.endTimeLabel, &o.endDateEdit, &o.endTimeCtrl);
    timeRow(70, &o.searchTimeLabel, &o.searchDateEdit, &o.searchTimeCtrl);
    o.positionSearchBtn = Rect(px(28), H - px(43), W - px(28), H - px(13));
    o.filterSearchBtn = Sized(px(56), F + px(172), (W - 6) / 2 + px(20), px(25));
    o.resetBtn = Sized(o.filterSearchBtn.right - px(20), F + px(172), px(100), px(25));
    return o;
}
