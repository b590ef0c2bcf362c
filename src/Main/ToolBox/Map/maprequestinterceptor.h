// CMapRequestInterceptor: the map view's guard. Every request of the view's
// profile whose scheme is not "file" is blocked and counted, so no page, tile,
// script or route point ever leaves the machine.
//
// Threading: the web engine calls interceptRequest on its own thread of
// choice; the count is atomic and may be read from any thread.
#pragma once

#include <QWebEngineUrlRequestInterceptor>
#include <atomic>

class CMapRequestInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT

public:
    explicit CMapRequestInterceptor(QObject* parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // Requests blocked so far.
    int BlockedCount() const { return m_blocked.load(); }

private:
    std::atomic<int> m_blocked{0};
};
