/*
 * Hosts a grid of video cells in one Qt widget, or in editor mode draws the bars of a layout.
 * Cells are created once in Create() and keep their IDs; m_map ties a layout position (index) to a
 * cell ID, and m_layout gives the rectangle of that position. A layout string goes through
 * SetLayout() to PlaceCells(), and the end of m_layoutGroup tells the sink. Frames are looked up
 * by ID and handed to the cell's play window. A press, the exchange timer and a release share
 * m_pressedIndex to swap two cells, by changing the map and not the IDs.
 */
#include "sfqtvideowindow.h"

#include "sfqtvideowindowplaywnd.h"
#include "sfqtvideowindowsubwnd.h"
#include "ui/sfskin.h"
#include "video/defaultlayouts.h"
#include "video/playwindowgeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QWheelEvent>

#include <atomic>
#include <cstring>

// Lets the enum travel through the queued sigSetLayout connection; the constructor registers it by
// name as well.
Q_DECLARE_METATYPE(LAYOUT_TYPE)

namespace G = PlayWindowGeometry;

namespace {
std::atomic<int> g_lockScreen{0};

// Frames and every operation reach the window on its own (GUI) thread.
inline void AssertOwnThread(const QObject* object)
{
    // Q_ASSERT compiles to nothing in builds without assertions, and the cast below then keeps the
    // parameter from counting as unused.
    Q_ASSERT(QThread::currentThread() == object->thread());
    (void)object;
}

QString FromWide(const std::wstring& text)
{
    return QString::fromStdWString(text);
}
}  // namespace

// Editor mode gives the map zero cells, so index lookups there find no cell. The 400 by 300
// single-cell layout is a starting value that Create() scales to the real window.
CSFQTVideoWindow::CSFQTVideoWindow(VIDEOWINDOWMODE mode, ISFVideoWindowEvent* pSink, int maxRows, int maxColumns)
    : QWidget(nullptr),
      CSFVideoWindow(pSink),
      m_mode(mode),
      m_map(mode == VIDEOWINDOW_NORMAL ? maxRows * maxColumns : 0),
      m_layout(1, 1, QSize(400, 300)),
      m_maxRows(maxRows),
      m_maxColumns(maxColumns),
      m_loadingText(QStringLiteral("Loading...")),
      m_replayText(QStringLiteral("Replay"))
{
    // Queued connections store their arguments until delivery and need the types registered. For
    // LPCSTR just the pointer is stored, not the characters, which is why SetLayout() takes a heap
    // string and owns it.
    qRegisterMetaType<LAYOUT_TYPE>("LAYOUT_TYPE");
    qRegisterMetaType<LPCSTR>("LPCSTR");
    // Without tracking, move events come only while a button is down, and the hover cursor and the
    // editor's bar highlight would not follow the pointer.
    setMouseTracking(true);
    m_colours[CellBackground] = QColor(54, 62, 77);
    m_colours[WindowBackground] = QColor(53, 59, 72);
    m_colours[SelectedBar] = QColor(250, 0, 0);
    m_colours[HiddenBar] = QColor(88, 111, 27);
    m_colours[SelectedHiddenBar] = QColor(0, 250, 0);
    m_colours[FocusFrame] = QColor(70, 152, 237);
    // mouseMoveEvent() restarts this timer on each move with a cell held, so the exchange check
    // runs once the pointer has rested for 100 ms.
    m_exchangeTimer.setInterval(100);
    m_exchangeTimer.setSingleShot(true);
    connect(&m_exchangeTimer, &QTimer::timeout, this, &CSFQTVideoWindow::OnTimeOutExchangeSubwin,
            Qt::QueuedConnection);
    // Queued, so a resize reports its new layout to the sink after resizeEvent() has returned.
    connect(this, &CSFQTVideoWindow::LayoutChanged, this, &CSFQTVideoWindow::CastLayoutChangedEvent,
            Qt::QueuedConnection);
    // Must stay queued: SetLayout() emits this signal to postpone itself, and a direct connection
    // would call it again at once, with the animation still running, without end.
    connect(this, &CSFQTVideoWindow::sigSetLayout, this, &CSFQTVideoWindow::SetLayout, Qt::QueuedConnection);
    connect(&m_layoutGroup, &QAbstractAnimation::finished, this, &CSFQTVideoWindow::OnAnimationFinishLayoutChanged);
    connect(&m_switchGroup, &QAbstractAnimation::finished, this, &CSFQTVideoWindow::OnAnimationFinishSubWinSwitch);
}

CSFQTVideoWindow::~CSFQTVideoWindow()
{
    // Timer and groups stop first so that none of them acts on a cell that is being deleted.
    m_exchangeTimer.stop();
    m_layoutGroup.stop();
    m_switchGroup.stop();
    m_focused = nullptr;
    // The member list is emptied before the deletes, so a lookup through CellById() during a
    // cell's destruction gives null instead of a dangling pointer.
    const QVector<CSFQTVideoWindowSubWnd*> cells = m_cellsById;
    m_cellsById.clear();
    // Deleting here, ahead of the QWidget destructor that would remove the children anyway, lets
    // the cells go while this window's members still exist.
    qDeleteAll(cells);
}

// ---- creation, skin, geometry ---------------------------------------------

int CSFQTVideoWindow::Create(const wchar_t* title, const RECT& rect, void* parent, unsigned id)
{
    const QRect area = SFRectToQRect(rect);
    // The layout is one pixel smaller than the widget each way, as in resizeEvent(): an 801 by 601
    // area gives an 800 by 600 layout.
    const QSize layoutSize(area.width() - 1, area.height() - 1);
    if (m_layout.Size() != layoutSize)
        m_layout.Scale(layoutSize.width(), layoutSize.height());
    // Qt hides a widget when its parent is set, so the window has to be shown afterwards, for
    // example through ShowWindow().
    setParent(static_cast<QWidget*>(parent));
    setWindowTitle(title ? QString::fromWCharArray(title) : QString());
    setGeometry(area);
    m_controlId = static_cast<int>(id);
    // Editor mode needs no cells, and a repeated call just moves and reparents the window, since
    // cells are created a single time.
    if (m_mode != VIDEOWINDOW_NORMAL || !m_cellsById.isEmpty())
        return 1;
    const int cells = m_map.Cells();
    for (int e = 0; e < cells; ++e) {
        auto* cell = new CSFQTVideoWindowSubWnd;
        // Cells beyond the current layout are created too, with a 3 by 3 placeholder rectangle,
        // because later layouts place existing cells and never add new ones.
        const QRect cellRect = m_layout.HasCell(e) ? m_layout.CellRect(e) : QRect(0, 0, 3, 3);
        cell->Init(QString(), cellRect, this, e, 4, 3);
        cell->SetBackgroundColour(m_colours[CellBackground]);
        m_cellsById.append(cell);
    }
    const QVector<CVideoWindowCellMap::Placement> placed = m_map.Place(m_layout);
    // As many cells as there are placements become visible; the others wait hidden until a larger
    // layout needs them.
    for (int e = 0; e < cells; ++e)
        m_cellsById[e]->setVisible(e < placed.size());
    // value() gives null if the map has zero cells, where indexing would be out of range.
    m_focused = m_cellsById.value(0, nullptr);
    return 1;
}

int CSFQTVideoWindow::SetSkin(ImageVideoWindowStyle* style)
{
    if (!style)
        return 0;
    m_noVideo = std::make_unique<QPixmap>();
    SFLoadSkinImage(style->strNoVideo, m_noVideo.get());
    // The order must follow the Colour enum, because the loop stores by position and painting
    // reads by enum name.
    const std::wstring* colours[6] = {&style->strCellBackground, &style->strWindowBackground,
                                      &style->strSelectedBar,    &style->strHiddenBar,
                                      &style->strSelectedHidden, &style->strFocusFrame};
    for (int i = 0; i < 6; ++i)
        m_colours[i] = SFParseColor(*colours[i]);
    // toInt() gives 0 for empty or non-numeric text, which replaces the default thickness.
    m_barThickness = FromWide(style->strBarThickness).trimmed().toInt();
    m_dashThickness = FromWide(style->strDashThickness).trimmed().toInt();
    m_styleValue1 = style->nValue1;
    m_styleValue2 = style->nValue2;
    if (m_mode == VIDEOWINDOW_NORMAL) {
        // The order must follow the ButtonPicture enum, where DragPressed comes before DragNormal.
        const std::wstring* pictures[ButtonPictureCount] = {
            &style->strCloseNormal,   &style->strCloseHover,  &style->strClosePressed, &style->strSnapNormal,
            &style->strSnapHover,     &style->strSnapPressed, &style->strAmplifyNormal, &style->strAmplifyHover,
            &style->strAmplifyPressed, &style->strDragPressed, &style->strDragNormal};
        for (int i = 0; i < ButtonPictureCount; ++i) {
            // Clearing first drops the previous skin's picture, whatever the loader does with the
            // pixmap.
            m_buttons[i] = QPixmap();
            SFLoadSkinImage(*pictures[i], &m_buttons[i]);
        }
        m_buttonSize = SFParseSize(style->strButtonSize);
    }
    m_loadingText = FromWide(style->strLoadingText);
    m_replayText = FromWide(style->strReplayText);
    update();
    return 0;
}

void CSFQTVideoWindow::ShowWindow(int show)
{
    setVisible(show != 0);
}

void CSFQTVideoWindow::MoveWindow(RECT* rect)
{
    // Converts edges to a size: left 10 and right 110 give a width of 100. A null rectangle is
    // ignored.
    if (rect)
        MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}

void CSFQTVideoWindow::MoveWindow(int x, int y, int w, int h)
{
    // A visible window is hidden around the geometry change and shown again; a hidden one stays
    // hidden.
    if (isVisible()) {
        hide();
        setGeometry(x, y, w, h);
        show();
    } else {
        setGeometry(x, y, w, h);
    }
}

// ---- layouts ----------------------------------------------------------------

int CSFQTVideoWindow::SetRows(int rows)
{
    // A row count the layout refuses leaves everything as it was, with no report and no repaint.
    // SetColumns() works the same way.
    if (!m_layout.SetRows(rows))
        return 0;
    if (sink)
        sink->OnLayoutChanged();
    update();
    return 1;
}

int CSFQTVideoWindow::SetColumns(int columns)
{
    if (!m_layout.SetColumns(columns))
        return 0;
    if (sink)
        sink->OnLayoutChanged();
    update();
    return 1;
}

int CSFQTVideoWindow::GetLayout(char* buffer, int size)
{
    if (!buffer)
        return 0;
    return m_layout.WriteLayoutString(buffer, size);
}

int CSFQTVideoWindow::SetDefaultLayout(LAYOUT_TYPE type, const char* text)
{
    // A custom type without text, or a type without a default string, has
    // nothing to apply.
    const char* chosen = VideoWindowLayoutText(type, text);
    if (!chosen || !*chosen)
        return 0;
    // SetLayout() releases its text with delete[], possibly later from the event loop, so it gets
    // its own copy, terminator included: "abc" takes 4 bytes. The result 1 means the text was
    // handed over, not that it was parsed or applied yet.
    const size_t length = std::strlen(chosen);
    char* copy = new char[length + 1];
    std::memcpy(copy, chosen, length + 1);
    SetLayout(type, copy);
    return 1;
}

// Looks up a default layout with room for n windows and returns that layout's window count, which
// can be larger than n. Returns 0 in editor mode, for n below 1, or if no type fits.
int CSFQTVideoWindow::SHowSubWinAtLeast(int n)
{
    if (m_mode != VIDEOWINDOW_NORMAL || n < 1)
        return 0;
    int windows = 0;
    const int type = VideoWindowLayoutForAtLeast(n, &windows);
    if (type < 0)
        return 0;
    SetDefaultLayout(static_cast<LAYOUT_TYPE>(type), nullptr);
    return windows;
}

// Owns the text from here on: it is either freed at the end or passed on by the signal.
void CSFQTVideoWindow::SetLayout(LAYOUT_TYPE type, LPCSTR text)
{
    AssertOwnThread(this);
    if (!text)
        return;
    // While a layout animation runs, the request is posted back to the event loop. Ownership of
    // the text goes with it, so it must not be freed on this path.
    if (m_layoutGroup.state() == QAbstractAnimation::Running) {
        emit sigSetLayout(type, text);
        return;
    }
    m_occupied = 0;
    m_layoutType = type;
    // A new layout ends the enlarged state. One cell at a time occupies the window, so the search
    // stops at the first; a flag left set would make the next resize stretch that cell over the
    // whole window.
    for (CSFQTVideoWindowSubWnd* cell : qAsConst(m_cellsById))
        if (cell->Occupying()) {
            cell->SetOccupying(0);
            break;
        }
    // Read before PlaceCells() fills the map for the new layout; the loop below needs the old
    // number.
    const int oldCount = m_map.Count();
    // Text that the layout rejects gives an equal grid instead of an error.
    if (!m_layout.ApplyString(QString::fromUtf8(text)))
        m_layout.BuildEqualGrid();
    if (m_mode == VIDEOWINDOW_NORMAL) {
        PlaceCells();
        // Hides the cells that lost their place. Going from 9 to 4 windows visits indexes 8 down
        // to 4. If the focused cell is among them, focus moves to the cell at index 0.
        for (int index = oldCount - 1; index >= m_map.Count(); --index) {
            CSFQTVideoWindowSubWnd* cell = CellAt(index);
            if (!cell)
                continue;
            cell->hide();
            if (cell == m_focused)
                SetFocusSubWin(GetSubWinIDByIndex(0));
        }
    }
    update();
    delete[] text;
}

// Moving a running group to its end makes it finish at once, so the finished slot runs inside this
// call and no animation is left to overwrite geometry set afterwards.
void CSFQTVideoWindow::FinishLayoutGroup()
{
    if (m_layoutGroup.state() == QAbstractAnimation::Running)
        m_layoutGroup.setCurrentTime(m_layoutGroup.totalDuration());
}

// Refills the map from the layout, then shows and positions the placed cells. Starting the group
// at the end is what leads to the sink's layout report, so that step cannot be dropped even with
// nothing to animate.
void CSFQTVideoWindow::PlaceCells()
{
    FinishLayoutGroup();
    const QVector<CVideoWindowCellMap::Placement> placed = m_map.Place(m_layout);
    for (const CVideoWindowCellMap::Placement& p : placed) {
        CSFQTVideoWindowSubWnd* cell = CellById(p.id);
        if (!cell)
            continue;
        cell->show();
        cell->setGeometry(p.geometry);
    }
    // placed.size() is the first index past the layout; CellAt() gives null if the map ends there.
    // SetLayout() hides the remaining surplus cells.
    if (CSFQTVideoWindowSubWnd* next = CellAt(placed.size()))
        next->hide();
    // The group holds no animations: it finishes at once and reports the
    // new layout.
    m_layoutGroup.start();
}

// Runs from the event loop after LayoutChanged, and so outside the resize that caused it.
void CSFQTVideoWindow::CastLayoutChangedEvent()
{
    if (sink)
        sink->OnLayoutChanged();
}

void CSFQTVideoWindow::OnAnimationFinishLayoutChanged()
{
    m_layoutGroup.clear();
    if (sink)
        sink->OnLayoutChanged();
}

void CSFQTVideoWindow::OnAnimationFinishSubWinSwitch()
{
    // clear() also deletes the animations in the group, so no pointer to them may be kept past
    // this point.
    m_switchGroup.clear();
}

// ---- lookups ----------------------------------------------------------------

CSFQTVideoWindowSubWnd* CSFQTVideoWindow::CellById(int id) const
{
    // An ID is the cell's position in the creation list and does not change when cells swap
    // places. Out-of-range values, including the -1 used for "none", give null, so callers can
    // chain lookups and test once.
    return (id >= 0 && id < m_cellsById.size()) ? m_cellsById[id] : nullptr;
}

CSFQTVideoWindowSubWnd* CSFQTVideoWindow::CellAt(int index) const
{
    return CellById(m_map.IdAtIndex(index));
}

int CSFQTVideoWindow::IndexOf(const CSFQTVideoWindowSubWnd* cell) const
{
    return cell ? m_map.FindId(cell->Id()) : -1;
}

HWND CSFQTVideoWindow::GetSubWinHandle(int index)
{
    // Stricter than CellAt(): positions beyond the current layout are refused even if a hidden
    // cell sits there.
    if (index < 0 || index >= m_map.Count())
        return nullptr;
    CSFQTVideoWindowSubWnd* cell = CellAt(index);
    // The handle is the play window's QWidget pointer, not a native window ID.
    return cell ? static_cast<QWidget*>(cell->PlayWnd()) : nullptr;
}

int CSFQTVideoWindow::GetCurrentSubWinIndex()
{
    // Gives -1 if the focused cell has no place in the current layout, although
    // GetCurrentSubWinID() still returns its ID.
    for (int i = 0; i < m_map.Count(); ++i)
        if (m_focused && CellAt(i) == m_focused)
            return i;
    return -1;
}

int CSFQTVideoWindow::GetCurrentSubWinID()
{
    return m_focused ? m_focused->Id() : -1;
}

int CSFQTVideoWindow::GetSubWinIDByIndex(int index)
{
    return m_mode == VIDEOWINDOW_NORMAL ? m_map.IdAtIndex(index) : -1;
}

int CSFQTVideoWindow::GetSubWinIndexByID(int id)
{
    return m_mode == VIDEOWINDOW_NORMAL ? m_map.IndexOfId(id) : -1;
}

int CSFQTVideoWindow::GetCurrentSubWinCount()
{
    // The editor has no cells, so the count comes from the layout itself.
    return m_mode == VIDEOWINDOW_NORMAL ? m_map.Count() : m_layout.Count();
}

// ---- per-cell operations ----------------------------------------------------

void CSFQTVideoWindow::SetSubWinProportion(int w, int h, int id)
{
    // A negative ID addresses all cells, hidden ones included.
    if (id < 0) {
        for (CSFQTVideoWindowSubWnd* cell : qAsConst(m_cellsById))
            cell->SetProportion(w, h);
    } else if (CSFQTVideoWindowSubWnd* cell = CellById(id)) {
        cell->SetProportion(w, h);
    }
}

void CSFQTVideoWindow::SetSubWinVideoByIndex(int index, int hasVideo)
{
    if (m_mode != VIDEOWINDOW_NORMAL)
        return;
    if (CSFQTVideoWindowSubWnd* cell = CellAt(index))
        cell->SetVideo(hasVideo);
}

void CSFQTVideoWindow::SetSubWinVideoByID(int id, int hasVideo)
{
    if (m_mode != VIDEOWINDOW_NORMAL)
        return;
    if (CSFQTVideoWindowSubWnd* cell = CellById(id))
        cell->SetVideo(hasVideo);
}

void CSFQTVideoWindow::GetFrameOSDRect(RECT& rect)
{
    rect = RECT{m_osdRect.left(), m_osdRect.top(), m_osdRect.right(), m_osdRect.bottom()};
}

void CSFQTVideoWindow::SetSubWinRecordState(int id, int state)
{
    if (m_mode != VIDEOWINDOW_NORMAL)
        return;
    if (CSFQTVideoWindowSubWnd* cell = CellById(id))
        cell->SetRecordState(state);
}

void CSFQTVideoWindow::SetSubWinWaitingText(int id, const std::wstring& text)
{
    if (CSFQTVideoWindowSubWnd* cell = CellById(id))
        cell->PlayWnd()->SetWaitingText(FromWide(text));
}

void CSFQTVideoWindow::ResetSubWinSizeToMin(int index)
{
    if (index < 0)
        return;
    if (CSFQTVideoWindowSubWnd* cell = CellAt(index))
        cell->PlayWnd()->ResetGeometry();
}

void CSFQTVideoWindow::ResetSubWinSizeToMinByID(int id)
{
    if (m_mode != VIDEOWINDOW_NORMAL)
        return;
    if (CSFQTVideoWindowSubWnd* cell = CellById(id))
        cell->PlayWnd()->ResetGeometry();
}

// Returns 0 for an ID outside the map and also for the cell that already has focus. m_focused is
// not assigned here; the cell is asked to start its focus animation, and SetFocused() is the way
// to change the pointer.
int CSFQTVideoWindow::SetFocusSubWin(int id)
{
    const int index = m_map.IndexOfId(id);
    CSFQTVideoWindowSubWnd* cell = CellById(id);
    if (index < 0 || !cell || cell == m_focused)
        return 0;
    cell->LaunchSubWinFocusAni();
    return 1;
}

void CSFQTVideoWindow::SetActiveCheckMode(int on)
{
    m_activeCheck = on;
    if (!on)
        m_osdRect = QRect(0, 0, 0, 0);
}

int CSFQTVideoWindow::EnableSubWinAnimation(int on)
{
    // The old value is returned so that a caller can restore it later.
    const int previous = m_animationEnabled;
    m_animationEnabled = on;
    return previous;
}

int CSFQTVideoWindow::VerticalSyncEnable(int on)
{
    for (CSFQTVideoWindowSubWnd* cell : qAsConst(m_cellsById))
        cell->PlayWnd()->EnableVerticalSync(on);
    return 1;
}

void CSFQTVideoWindow::SetLockScreen(int on)
{
    g_lockScreen.store(on);
}

int CSFQTVideoWindow::SetFeRegionLocal(int id, FISHEYE_VIDEO_REGION* set)
{
    CSFQTVideoWindowSubWnd* cell = CellById(id);
    if (!cell || !set)
        return 0;
    cell->PlayWnd()->SetFeRegion(*set);
    return 1;
}

void CSFQTVideoWindow::RemoveFeRegionLocal(int id)
{
    if (CSFQTVideoWindowSubWnd* cell = CellById(id))
        cell->PlayWnd()->ClearFeRegions();
}

void CSFQTVideoWindow::SetSubWinFishEyeMode(int id, int mode)
{
    if (CSFQTVideoWindowSubWnd* cell = CellById(id))
        cell->PlayWnd()->SetFishEyeMode(mode);
}

void CSFQTVideoWindow::GetSubWinSize(int id, int& w, int& h)
{
    // Zeroed first, so an unknown ID reports 0 by 0 and not whatever the caller had in the
    // variables.
    w = 0;
    h = 0;
    if (CSFQTVideoWindowSubWnd* cell = CellById(id)) {
        const QRect fitted = cell->PlayWnd()->FittedGeometry();
        w = fitted.width();
        h = fitted.height();
    }
}

void CSFQTVideoWindow::SetInnerSplitMode(INNER_SPLIT_MODE mode, unsigned id)
{
    // Stored for the window even if the ID matches no cell; GetInnerSplitRect() computes with this
    // stored mode for whichever cell it is asked about.
    m_innerSplitMode = mode;
    if (CSFQTVideoWindowSubWnd* cell = CellById(static_cast<int>(id))) {
        cell->PlayWnd()->ResetZoom();
        cell->PlayWnd()->SetInnerSplitMode(mode);
    }
}

void CSFQTVideoWindow::GetInnerSplitRect(int id, CSFRect* rects)
{
    if (!rects)
        return;
    // The caller must provide room for five rectangles. They are cleared first, so an unknown ID
    // yields empty ones.
    for (int i = 0; i < 5; ++i)
        rects[i] = CSFRect(0, 0, 0, 0);
    CSFQTVideoWindowSubWnd* cell = CellById(id);
    if (!cell)
        return;
    const CSFQTVideoWindowPlayWnd* play = cell->PlayWnd();
    const std::array<SplitRect, 5> split = play->Split().GetSplitRects(m_innerSplitMode, play->FrameSize());
    for (int i = 0; i < 5; ++i)
        rects[i] = CSFRect(split[static_cast<size_t>(i)].left, split[static_cast<size_t>(i)].top,
                           split[static_cast<size_t>(i)].right, split[static_cast<size_t>(i)].bottom);
}

void CSFQTVideoWindow::SetOriginalProportion(int on)
{
    for (CSFQTVideoWindowSubWnd* cell : qAsConst(m_cellsById))
        cell->PlayWnd()->SetOriginalProportion(on);
}

int CSFQTVideoWindow::IsPlayVideo(int index)
{
    if (m_mode != VIDEOWINDOW_NORMAL)
        return 0;
    CSFQTVideoWindowSubWnd* cell = CellAt(index);
    return cell ? cell->HasVideo() : 0;
}

int CSFQTVideoWindow::IsZooming()
{
    if (m_mode != VIDEOWINDOW_NORMAL)
        return 0;
    // Checks the hidden cells as well, not just those in the current layout.
    for (CSFQTVideoWindowSubWnd* cell : qAsConst(m_cellsById))
        if (cell->IsZoomed())
            return 1;
    return 0;
}

// ---- frames -----------------------------------------------------------------

int CSFQTVideoWindow::RenderSubWin(int id, RENDER_DATA_TYPE, unsigned char* rgb, int w, int h, unsigned char* rgb2,
                                   int w2, int h2, int flag)
{
    AssertOwnThread(this);
    CSFQTVideoWindowSubWnd* cell = CellById(id);
    if (!cell)
        return 0;
    cell->PlayWnd()->SetRgbFrames(rgb, CSFQTVideoWindowPlayWnd::RenderQt, w, h, rgb2, w2, h2, flag);
    return 1;
}

namespace {
// Expects the three planes in one block without gaps. A 4 by 2 picture has 8 luma bytes, then 2
// bytes of U and 2 of V; both chroma planes share the same row width.
void ConvertI420(uint8_t* out, const uint8_t* i420, int w, int h)
{
    const I420Layout l = I420LayoutOf(w, h);
    I420ToRgb32(out, w, i420, i420 + l.uOffset, i420 + l.vOffset, w, l.chromaWidth, w, h);
}
}  // namespace

int CSFQTVideoWindow::RenderOffScreenSurface(int id, unsigned char* i420, int w, int h, int port, int overlayFlag)
{
    AssertOwnThread(this);
    CSFQTVideoWindowSubWnd* cell = CellById(id);
    if (!cell || !i420 || w < 1 || h < 1)
        return 0;
    // The play window gets the I420 data first. If it takes the frame, the cell's RGB buffer has
    // no use and is released; otherwise the frame is converted below and shown through Qt.
    if (cell->PlayWnd()->RenderDDraw(i420, w, h, port, overlayFlag) == 1) {
        cell->FreeRgbBuffer();
        return 1;
    }
    // The buffer belongs to the cell, not to this call, so the play window can still be pointed at
    // it after the return. If there is no buffer, the frame is dropped and 0 returned.
    uint8_t* rgb = cell->AllocRgbBuffer(w, h);
    if (!rgb)
        return 0;
    ConvertI420(rgb, i420, w, h);
    cell->PlayWnd()->SetRgbFrame(rgb, CSFQTVideoWindowPlayWnd::RenderQt, w, h);
    return 1;
}

// The two-picture form of RenderOffScreenSurface(), with the same order: direct drawing first, RGB
// conversion as the fallback. The main picture is required, the second optional.
int CSFQTVideoWindow::RenderOffScreenSurfaceFE(int id, RENDER_VIDEOINFO* main, int port, int overlayFlag,
                                               RENDER_VIDEOINFO* second)
{
    AssertOwnThread(this);
    CSFQTVideoWindowSubWnd* cell = CellById(id);
    if (!cell || !main || !main->pData || main->nWidth < 1 || main->nHeight < 1)
        return 0;
    if (cell->PlayWnd()->RenderDDrawFE(main, port, overlayFlag, second) == 1) {
        cell->FreeRgbBuffer();
        cell->FreeRgbBuffer2();
        return 1;
    }
    uint8_t* rgb = cell->AllocRgbBuffer(main->nWidth, main->nHeight);
    // A second picture with no data or an empty size is treated as absent.
    const bool withSecond = second && second->pData && second->nWidth > 0 && second->nHeight > 0;
    uint8_t* rgb2 = withSecond ? cell->AllocRgbBuffer2(second->nWidth, second->nHeight) : nullptr;
    if (!rgb)
        return 0;
    ConvertI420(rgb, main->pData, main->nWidth, main->nHeight);
    if (rgb2)
        ConvertI420(rgb2, second->pData, second->nWidth, second->nHeight);
    // If the second buffer is missing, the main picture is still shown, with a null second frame
    // of size 0 by 0.
    cell->PlayWnd()->SetRgbFrames(rgb, CSFQTVideoWindowPlayWnd::RenderQt, main->nWidth, main->nHeight, rgb2,
                                  rgb2 ? second->nWidth : 0, rgb2 ? second->nHeight : 0, main->nInsetPos);
    return 1;
}

int CSFQTVideoWindow::GetOffScreenSurface(int id, void*& surface, I420Converter& fn, int w, int h)
{
    const int index = m_map.IndexOfId(id);
    CSFQTVideoWindowSubWnd* cell = CellById(id);
    // The ID must have a place in the map as well as a cell, unlike in the render calls, which
    // need just the cell.
    if (index < 0 || !cell)
        return 0;
    return cell->PlayWnd()->GetOffScreenSurface(surface, fn, w, h);
}

// ---- play-window reports ----------------------------------------------------

void CSFQTVideoWindow::ReportEptz(int id, FISHEYE_EPTZ_INFO& info)
{
    if (sink)
        sink->VideoWidow_OnFishEyeEptz(0, id, info);
}

int CSFQTVideoWindow::AskInFisheyeRegion(int id, int region, int x, int y)
{
    return sink ? sink->VideoWidow_InPtInFishEyeRegion(id, region, x, y) : 0;
}

void CSFQTVideoWindow::ReportSplitRects(int id, CSFRect* rects)
{
    if (sink)
        sink->VideoWidow_OnSplitRectChanged(id, rects);
}

// ---- cell hooks -------------------------------------------------------------

void CSFQTVideoWindow::OnSubWinPressed(int index, CSFQTVideoWindowSubWnd* cell, QMouseEvent* event)
{
    // Remembers the position the held cell came from. The exchange timer moves it along during a
    // drag, the release uses it as the way home, and paintEvent() darkens that position.
    m_pressedIndex = index;
    m_pressed = 1;
    // Keeps the held cell above its neighbours while it is dragged across them.
    cell->raise();
    CSFQTVideoWindowPlayWnd* play = cell->PlayWnd();
    if (m_dragMode && cell->HasVideo())
        m_pressPoint = play->mapFromGlobal(event->globalPos());
    if ((m_activeCheck || m_frameZoom) && cell->HasVideo())
        m_pressPoint = play->mapFromGlobal(mapToGlobal(m_pressPoint));
    if (sink)
        sink->VideoWidow_OnLButtonDown(index, cell->Id(), POINT{m_pressPoint.x(), m_pressPoint.y()});
}

void CSFQTVideoWindow::OnSubWinReleased(int /*index*/, CSFQTVideoWindowSubWnd* cell, QMouseEvent* event)
{
    // Stops a pending exchange from starting after the button is up.
    m_exchangeTimer.stop();
    m_pressed = 0;
    // Looked up afresh, because exchanges during the drag may have given the cell another index
    // since the press.
    const int own = IndexOf(cell);
    // Must be worked out before anything moves the cell, since it depends on where the cell's
    // centre is now. A negative result means there is no cell to swap with.
    const int target = m_map.ExchangeTarget(own, cell->geometry().center(), m_layout);
    cell->SetOpacity(1.0);
    const int home = m_pressedIndex >= 0 ? m_pressedIndex : own;
    const QRect homeRect = G::CellGeometry(m_layout.CellRect(home));
    // Dropped away from its place and over no swap target, the cell slides back. A cell filling
    // the window is left alone, as it is meant to differ from its layout rectangle.
    if (cell->pos() != homeRect.topLeft() && !cell->Occupying() && target < 0)
        cell->AnimateTo(homeRect);
    if (sink) {
        const QPoint p = cell->PlayWnd()->mapFromGlobal(event->globalPos());
        sink->VideoWidow_OnLButtonUp(m_pressedIndex, cell->Id(), POINT{p.x(), p.y()});
    }
    // Swapping needs exchange enabled and both the drag and the frame-zoom mode off, as those
    // modes use the same mouse gesture.
    if (!m_frameZoom && m_exchangeEnabled && !m_dragMode && target >= 0 && !cell->IsAnimating()) {
        // Ends a running swap first, so that its animations do not overwrite the geometry set
        // below.
        if (m_switchGroup.state() == QAbstractAnimation::Running)
            m_switchGroup.setCurrentTime(m_switchGroup.totalDuration());
        CSFQTVideoWindowSubWnd* other = CellAt(target);
        if (other) {
            // With own 0 and target 2, the other cell takes rectangle 0 and the released one
            // rectangle 2. The map is swapped last, so an index lookup made inside the sink's
            // callback still sees the old places.
            other->setGeometry(G::CellGeometry(m_layout.CellRect(own)));
            cell->setGeometry(G::CellGeometry(m_layout.CellRect(target)));
            if (sink)
                sink->OnSubWndExchanged(cell->Id(), other->Id());
            m_map.Exchange(own, target);
        }
    }
    // Marks that no cell is held; the repaint then removes the dark rectangle.
    m_pressedIndex = -1;
    update();
}

// Swaps places while the button is still down: the cell under the held one moves into the vacated
// position, and the held cell stays at the pointer.
void CSFQTVideoWindow::OnTimeOutExchangeSubwin()
{
    // The timeout is queued and may arrive after the release. The index is then -1, the lookup
    // gives null and nothing happens.
    CSFQTVideoWindowSubWnd* held = CellAt(m_pressedIndex);
    if (!held || !m_exchangeEnabled)
        return;
    const QPoint centre = held->geometry().center();
    for (int i = 0; i < m_map.Count(); ++i) {
        CSFQTVideoWindowSubWnd* other = CellAt(i);
        // Compares with layout rectangles, not with the cells' current geometry, so a neighbour
        // still sliding from an earlier swap does not disturb the choice.
        if (i == m_pressedIndex || !other || !other->isVisible() || !m_layout.CellRect(i).contains(centre))
            continue;
        other->AnimateTo(G::CellGeometry(m_layout.CellRect(m_pressedIndex)));
        held->raise();
        m_map.Exchange(m_pressedIndex, i);
        if (sink)
            sink->OnSubWndExchanged(held->Id(), other->Id());
        // The held cell's home is now the new position. Dragging from index 0 onto 1 sends the
        // other cell to 0 and sets this to 1, so the next swap or the release starts from 1.
        m_pressedIndex = i;
        break;
    }
    update();
}

// Toggles one cell between its layout rectangle and the whole window. The index must be the cell's
// own, as it selects the rectangle to return to. The loops stop at the layout's count, so surplus
// cells stay hidden when the others come back.
void CSFQTVideoWindow::SubWinDblClickZoom(int index, CSFQTVideoWindowSubWnd* cell)
{
    if (!cell)
        return;
    if (cell->Occupying()) {
        cell->SetOccupying(0);
        for (int c = 0; c < m_map.Count(); ++c) {
            CSFQTVideoWindowSubWnd* other = CellAt(c);
            if (!other)
                continue;
            if (other == cell)
                cell->AnimateTo(G::CellGeometry(m_layout.CellRect(index)));
            else
                other->show();
        }
        m_occupied = 0;
    } else {
        cell->SetOccupying(1);
        cell->AnimateTo(rect());
        for (int c = 0; c < m_map.Count(); ++c) {
            CSFQTVideoWindowSubWnd* other = CellAt(c);
            if (other && other != cell)
                other->hide();
        }
        m_occupied = 1;
    }
    // Sent after the flags are set, so the sink gets the new state: 1 for enlarged, 0 for back in
    // the grid.
    if (sink)
        sink->OnSubWinOccupyRoom(index, cell->Id(), m_occupied);
    update();
}

// ---- the window's own events ------------------------------------------------

int CSFQTVideoWindow::FirstShownIndexAt(const QPoint& point) const
{
    for (int i = 0; i < m_map.Count(); ++i) {
        const CSFQTVideoWindowSubWnd* cell = CellAt(i);
        // Visibility matters because hidden cells keep their geometry: while one cell fills the
        // window, the hidden ones must not be hit.
        if (cell && cell->isVisible() && cell->geometry().contains(point))
            return i;
    }
    return -1;
}

void CSFQTVideoWindow::SetCursorShape(Qt::CursorShape shape)
{
    // Move events arrive constantly, so the cursor is set just when its shape changes.
    if (cursor().shape() != shape)
        setCursor(shape);
}

void CSFQTVideoWindow::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    // The strip along the left edge covers x from 0 to 20, and each move inside it is reported
    // again.
    if (pos.x() <= 20 && sink)
        sink->OnShowFloatBtn();
    if (m_dragMode)
        SetCursorShape(m_pressed ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    else
        SetCursorShape(Qt::ArrowCursor);
    if (m_mode == VIDEOWINDOW_LAYOUT_EDITOR) {
        m_layout.SelectBarAt(pos);
        const QRegion region = m_layout.SelectionRegion();
        if (region != m_selectedBarRegion) {
            // Repaints the old and the new selection together; with the new one alone, the
            // previous highlight would stay on screen.
            update(region.united(m_selectedBarRegion));
            m_selectedBarRegion = region;
        }
    } else if (m_pressed) {
        // Restarting the timer on each move postpones the swap until the pointer rests.
        m_exchangeTimer.start();
    }
}

void CSFQTVideoWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragMode)
        SetCursorShape(Qt::ClosedHandCursor);
}

void CSFQTVideoWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragMode)
        SetCursorShape(Qt::OpenHandCursor);
    if (event->button() == Qt::LeftButton) {
        if (m_mode == VIDEOWINDOW_NORMAL) {
            // In normal mode a left release cancels the amplify state; in the editor it toggles
            // the selected bars between visible and hidden, and the sink hears of it only if a bar
            // changed.
            if (sink && m_map.Count() > 0)
                sink->VideoWidow_OnAmplifyCancel();
        } else if (m_layout.ToggleSelectedBars()) {
            if (sink)
                sink->OnLayoutChanged();
            update();
        }
        m_pressPoint = QPoint(0, 0);
        m_pressed = 0;
    } else if (event->button() == Qt::RightButton && m_mode == VIDEOWINDOW_NORMAL) {
        // Gives -1 between cells, and the click is then ignored.
        const int index = FirstShownIndexAt(event->pos());
        CSFQTVideoWindowSubWnd* cell = CellAt(index);
        if (index >= 0 && cell) {
            cell->PlayWnd()->ResetGeometry();
            if (sink) {
                const QPoint g = event->globalPos();
                sink->OnRightBtnClick(index, cell->Id(), g.x(), g.y());
                sink->VideoWidow_OnAmplifyCancel();
            }
        }
    }
}

void CSFQTVideoWindow::wheelEvent(QWheelEvent* event)
{
    if (m_mode != VIDEOWINDOW_NORMAL || !sink)
        return;
    const int index = FirstShownIndexAt(event->position().toPoint());
    CSFQTVideoWindowSubWnd* cell = CellAt(index);
    if (index < 0 || !cell || !cell->HasVideo())
        return;
    // The window does not zoom by itself; it passes the direction on. A wheel delta of 120 sends
    // 1, while -120 or a purely sideways turn sends 0.
    sink->OnSubWinZoom(index, cell->Id(), event->angleDelta().y() > 0 ? 1 : 0);
    sink->VideoWidow_OnAmplifyCancel();
}

void CSFQTVideoWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // If scaling changes nothing, the cells are left where they are and no layout change is
    // announced.
    if (!m_layout.Scale(width() - 1, height() - 1))
        return;
    if (m_mode == VIDEOWINDOW_NORMAL) {
        FinishLayoutGroup();
        // An enlarged cell has to follow the window's size and not its layout rectangle, so it is
        // searched for before any cell is placed.
        CSFQTVideoWindowSubWnd* occupying = nullptr;
        for (CSFQTVideoWindowSubWnd* cell : qAsConst(m_cellsById))
            if (cell->Occupying())
                occupying = cell;
        // Stops at whichever ends first, the map or the layout, because CellRect() is asked just
        // for positions the layout has.
        for (int i = 0; i < m_map.Cells() && m_layout.HasCell(i); ++i) {
            CSFQTVideoWindowSubWnd* cell = CellAt(i);
            if (!cell)
                continue;
            if (occupying) {
                if (cell == occupying)
                    cell->setGeometry(rect());
                else
                    cell->hide();
                continue;
            }
            cell->setGeometry(G::CellGeometry(m_layout.CellRect(i)));
            cell->show();
        }
    }
    emit LayoutChanged();
}

void CSFQTVideoWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_mode == VIDEOWINDOW_NORMAL) {
        painter.fillRect(rect(), m_colours[WindowBackground]);
        // Fills the place the held cell has left, so the user sees where it will return to.
        if (m_pressedIndex != -1)
            painter.fillRect(m_layout.CellRect(m_pressedIndex), QColor(49, 49, 49));
        return;
    }
    // The editor paints one background and then the bars over it, since it has no child cells to
    // fill the area.
    painter.fillRect(rect(), m_colours[CellBackground]);
    const QMap<int, CQTVideoWindowLayout::Bar>& bars = m_layout.Bars();
    for (auto it = bars.cbegin(); it != bars.cend(); ++it) {
        const bool selected = m_layout.Selection().contains(it.key());
        QColor colour;
        // Visible bars use the window background colour and hidden ones a colour of their own, so
        // a hidden bar can still be found and switched back on. Selection replaces either colour.
        if (it.value().visible)
            colour = m_colours[selected ? SelectedBar : WindowBackground];
        else
            colour = m_colours[selected ? SelectedHiddenBar : HiddenBar];
        // Thickness and dash length come from the skin, or stay 2 and 4 until one is set.
        const QVector<QRect> strokes = m_layout.BarStrokes(it.key(), m_barThickness, m_dashThickness);
        for (const QRect& stroke : strokes)
            painter.fillRect(stroke, colour);
    }
}
