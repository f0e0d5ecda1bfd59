// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVSingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>

#include "platform/MVFolders.h"

namespace mv
{

namespace
{
// Parameters go over as UTF-8 lines; an empty line ends them and the running copy answers "ok".
constexpr qint64 MaxMessage = 64 * 1024;
const QByteArray Ack = QByteArrayLiteral("ok\n");
} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName()
{
    const QByteArray folder = QByteArray::fromStdString(configFolder());
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("movrel-") + QString::fromLatin1(hash);
}

bool SingleInstance::HandOver(const QStringList &parameters, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    for (const QString &p : parameters) {
        QString line = p;
        line.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        if (!line.isEmpty())
            message += line.toUtf8() + '\n';
    }
    message += '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer.startsWith(Ack);
}

bool SingleInstance::Listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(serverName())) {
        // No copy answered, so the socket was left by one that ended without cleaning up.
        QLocalServer::removeServer(serverName());
        if (!m_server->listen(serverName()))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return true;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
            if (buffer.size() > MaxMessage) {
                socket->abort();
                return;
            }
            // Handled once the empty line that ends the parameters has come.
            const qsizetype end = buffer.startsWith('\n') ? 0 : buffer.indexOf("\n\n");
            if (end < 0) {
                socket->setProperty("buffer", buffer);
                return;
            }
            socket->setProperty("buffer", QByteArray());
            socket->write(Ack);
            socket->flush();
            QStringList parameters;
            for (const QByteArray &line : buffer.left(end).split('\n'))
                if (!line.isEmpty())
                    parameters << QString::fromUtf8(line);
            // Handled once this socket's signal has returned: opening what was handed over may
            // pump events, during which the later start ends and its socket is released.
            QMetaObject::invokeMethod(
                this,
                [this, parameters] {
                    for (const QString &p : parameters)
                        emit parameterReceived(p);
                },
                Qt::QueuedConnection);
        });
    }
}

} // namespace mv
