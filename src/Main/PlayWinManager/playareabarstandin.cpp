/*
 * Records the path and toggle states it is given and shows the file name, without acting on them.
 * The constructor creates the view with this object as its sink, and OnCreate adds the text
 * control. SetPlayState and RADIO_OnClicked write the same map that IsButtonChecked reads.
 */
#include "PlayWinManager/playareabarstandin.h"

#include "services/translate.h"
#include "services/uisizescale.h"

SF_BEGIN_MSGMAP(CPlayAreaBarStandIn)
SF_END_MSGMAP()

CPlayAreaBarStandIn::CPlayAreaBarStandIn(void* parent, const wchar_t* name, unsigned color, unsigned id)
{
    m_view = SFCreateView(this);
    m_view->SetBGClr(color);
    m_view->SetFrameClr(color, 0, 1);
    m_view->Create(L"", name, 0x50000000, RECT{0, 0, 100, 30}, parent, id);
}

CPlayAreaBarStandIn::~CPlayAreaBarStandIn() = default;

int CPlayAreaBarStandIn::OnCreate()
{
    m_text = SFCreateStatic(nullptr);
    m_text->Create(L"", 0x10010000, RECT{0, 0, 100, 30}, GetUIWnd(), static_cast<UINT>(-1));
    m_text->SetTextAlignFlag(37);
    m_text->SetTextColor(0xD0D0D0u);
    m_text->SetTextSize(12 * GetUiSizeScale());
    return 1;
}

void CPlayAreaBarStandIn::OnSize(UINT, int width, int height)
{
    if (!m_text)
        return;
    RECT rc{0, 0, width - 1, height - 1};
    m_text->MoveWindow(&rc);
}

void CPlayAreaBarStandIn::SetPlayState(const std::wstring& path, int shooting, int zoom, int)
{
    m_path = path;
    m_checks[193] = shooting;
    m_checks[194] = zoom;
    if (m_text) {
        // Either kind of slash ends the folder part, so D:\clips\a.mp4 shows as a.mp4; a path
        // without one is shown whole.
        const size_t slash = path.find_last_of(L"/\\");
        m_text->SetStaticText(path.empty() ? TranslateString(L"Ready")
                                           : (slash == std::wstring::npos ? path : path.substr(slash + 1)),
                              false);
    }
}

int CPlayAreaBarStandIn::IsButtonChecked(int id)
{
    // Uses find so that asking about an unknown id answers 0 without adding an entry.
    auto it = m_checks.find(id);
    return it == m_checks.end() ? 0 : it->second;
}

void CPlayAreaBarStandIn::RADIO_OnClicked(int checked, int id, POINT) { m_checks[id] = checked; }
