// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "tests/fixtures/TestHttpServer.h"

namespace mv::test::zip
{

inline std::string sampleSite()
{
    return MOVREL_SOURCE_ASSETS "/sample-site";
}

// The sample site as a plain web server gives it (a folder's page is its index.html), with an
// adjustable wait before each answer so that a run can be caught half-way.
class SiteServer
{
public:
    explicit SiteServer(const std::string &folder = sampleSite())
    {
        auto delay = m_delayMs;
        const QString root = QString::fromStdString(folder);
        server.routePrefix("/", [root, delay](const HttpRequest &request) {
            const QString relative = QUrl::fromPercentEncoding(QByteArray::fromStdString(request.path)).mid(1);
            if (relative.split(QLatin1Char('/')).contains(QStringLiteral("..")))
                return HttpResponse::status("403 Forbidden");
            QString file = QDir(root).filePath(relative);
            if (relative.isEmpty() || QFileInfo(file).isDir())
                file = QDir(file).filePath(QStringLiteral("index.html"));
            HttpResponse response = TestHttpServer::fileResponse(file.toStdString(), request);
            response.headDelayMs = delay->load();
            return response;
        });
    }
    void setDelay(int ms) { m_delayMs->store(ms); }
    std::string url(const std::string &path = "/") const { return server.url(path); }

    TestHttpServer server;

private:
    std::shared_ptr<std::atomic<int>> m_delayMs = std::make_shared<std::atomic<int>>(0);
};

} // namespace mv::test::zip
