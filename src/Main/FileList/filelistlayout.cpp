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

    o.diskCombo = Rect(3, cb + 3, Trunc(W - 68 * s), cb + 31);
    o.diskSearchBtn = Rect(o.diskCombo.right, cb + 3, Trunc(W - 2 * s), cb + 31);
    const int B = cb + 36;
    o.diskPaneBack = Rect(3, B, W - 3, H - 175);
    o.recordList = Rect(3, B, W - 3, H - 175 - (cb + 31));
    const int listWidth = (o.recordList.right - o.recordList.left) - 30;
    const int widths[7] = {30, 30, 160, 160, 85, Trunc(listWidth * 0.5), 85};
    for (int i = 0; i < 7; ++i) o.columnWidths[i] = widths[i];
    const int L = o.recordList.bottom;
    o.pageBarBack = Rect(3, L + 3, W - 3, L + 33);
    o.downloadBtn = Sized(3, L + 5, 80, 25);
    o.pageEdit = Rect(88, L + 5, 128, L + 29);
    o.pageCountStatic = Rect(128, L + 4, W - 75, L + 32);
    o.prevPageBtn = Rect(W - 73, L + 5, W - 38, L + 30);
    o.nextPageBtn = Rect(W - 38, L + 5, W - 3, L + 30);
    o.diskTabBack = Rect(3, L + 33, W - 3, H - 3);
    o.filterTabBtn = Rect(5, o.diskTabBack.top + 4, W - 7, o.diskTabBack.top + 34);
    const int tabW = o.filterTabBtn.right - o.filterTabBtn.left;
    o.positionTabBtn = o.filterTabBtn;
    o.positionTabBtn.left += tabW + 2;
    o.positionTabBtn.right += tabW + 2;
    const int F = o.filterTabBtn.bottom;
    o.channelLabel = Sized(6, F + 10, 50, 25);
    o.typeLabel = Sized(6, F + 40, 50, 25);
    o.channelBtn = Rect(84, F + 10, W - 3, F + 10 + 24);
    o.typeCombo = Rect(84, F + 40, W - 3, F + 40 + 24);
    o.beginTimeLabel = Sized(6, F + 70, 90, 25);
    o.searchTimeLabel = Sized(6, F + 60, 90, 25);
    o.beginDateEdit = Sized(81, F + 70, 77, 25);
    o.beginTimeCtrl = Sized(158, F + 70, 88, 25);
    o.searchDateEdit = Sized(81, F + 60, 77, 25);
    o.searchTimeCtrl = Sized(158, F + 60, 88, 25);
    o.endTimeLabel = Sized(6, F + 105, 90, 25);
    o.endDateEdit = Sized(81, F + 105, 77, 25);
    o.endTimeCtrl = Sized(158, F + 105, 88, 25);
    o.positionSearchBtn = Rect(28, H - 43, W - 28, H - 13);
    o.filterSearchBtn = Sized(56, F + 135, (W - 6) / 2 + 20, 25);
    o.resetBtn = Sized(o.filterSearchBtn.right - 20, F + 135, 100, 25);
    return o;
}
