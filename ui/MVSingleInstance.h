// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace mv
{

// One running copy of the desktop program per settings folder: a later start hands its
// command-line parameters to the running copy over a local socket and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket name of the running copy that uses this settings folder.
    static QString serverName();
    // A second start: gives the parameters to the running copy. True when one took them.
    static bool HandOver(const QStringList &parameters, int timeoutMs = 3000);
    // Becomes the running copy; false when the socket cannot be made.
    bool Listen();

signals:
    // One parameter of a later start (each arrives separately).
    void parameterReceived(const QString &parameter);

private:
    void acceptConnection();

    QLocalServer *m_server = nullptr;
};

} // namespace mv
