/*
 * Lets requests with the file scheme pass untouched, blocks the others and counts each block in an
 * atomic.
 */
#include "Map/maprequestinterceptor.h"

#include <QUrl>

CMapRequestInterceptor::CMapRequestInterceptor(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

void CMapRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (info.requestUrl().scheme() == QLatin1String("file")) {
        return;
    }
    info.block(true);
    ++m_blocked;
}
