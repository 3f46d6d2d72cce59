#pragma once

// A browser's side of the loopback return: raw HTTP requests to 127.0.0.1 and their answers,
// and a clock whose timers fire when the test moves it on.

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace loopback_test {

// Runs the event loop until `done` holds or `ms` pass; answers whether it held.
inline bool spinUntil(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

struct Answer {
    bool connected = false; // the connection was accepted
    QByteArray bytes;       // everything the server sent before it closed

    int status() const
    {
        const QList<QByteArray> parts = bytes.left(bytes.indexOf("\r\n")).split(' ');
        return parts.size() >= 2 ? parts[1].toInt() : 0;
    }
    QByteArray body() const { return bytes.mid(bytes.indexOf("\r\n\r\n") + 4); }
    QByteArray header(const QByteArray &name) const
    {
        const QByteArray head = bytes.left(bytes.indexOf("\r\n\r\n"));
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// Sends raw request bytes and collects the answer until the server closes the connection.
inline Answer send(quint16 port, const QByteArray &request, int ms = 60000)
{
    Answer answer;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(ms))
        return answer;
    answer.connected = true;
    socket.write(request);
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::disconnected, [&closed] { closed = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&closed] { closed = true; });
    spinUntil([&] {
        answer.bytes += socket.readAll();
        return closed;
    }, ms);
    answer.bytes += socket.readAll();
    return answer;
}

inline QByteArray get(quint16 port, const QByteArray &target, const QByteArray &host = {})
{
    const QByteArray hostValue = host.isNull() ? "127.0.0.1:" + QByteArray::number(port) : host;
    return "GET " + target + " HTTP/1.1\r\nHost: " + hostValue + "\r\n\r\n";
}

// Timers that fire only when the test moves the clock on.
class FakeClock {
public:
    struct Entry {
        std::chrono::milliseconds due;
        std::function<void()> fire;
    };

    std::shared_ptr<void> start(std::chrono::milliseconds delay, std::function<void()> fire)
    {
        auto entry = std::make_shared<Entry>(Entry{m_now + delay, std::move(fire)});
        m_entries.push_back(entry);
        return entry;
    }

    void advance(std::chrono::milliseconds by)
    {
        m_now += by;
        auto entries = m_entries;
        for (const auto &weak : entries) {
            auto entry = weak.lock();
            if (entry && entry->due <= m_now && entry->fire)
                std::exchange(entry->fire, {})();
        }
    }

    int pending() const
    {
        int n = 0;
        for (const auto &weak : m_entries)
            if (auto entry = weak.lock(); entry && entry->fire)
                ++n;
        return n;
    }

private:
    std::chrono::milliseconds m_now{0};
    std::vector<std::weak_ptr<Entry>> m_entries;
};

} // namespace loopback_test
