#include "src/core/net/safe_url.h"
#include "src/features/studio/widgets/studio_video_player.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

// The application goes while a video's first picture is being taken: the grab under way ends
// with nothing and its pipeline is stopped after it, never before (the grab then touched the
// pipeline it held; AddressSanitizer reports that read). Each round is a whole application, as
// the program's is: its end runs the studio's clean-up, and a later one starts afresh.
namespace {

// A loopback origin that takes connections and never answers: a grab of one of its files stays
// under way until the application goes.
class SilentOrigin {
public:
    SilentOrigin()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_socket, 16) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentOrigin()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

struct Round {
    std::optional<QImage> answer;
    bool underWay = false;
};

QCoro::Task<> ask(QString address, Round *round)
{
    round->answer = co_await studioVideoPoster(std::move(address));
}

// Starts a grab (and a second one waiting its turn) and returns once its pipeline is alive.
void startGrab(int port, Round &first, Round &second)
{
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
    safe_url::setWorkspaceOrigin(QUrl(origin));
    ask(origin + QStringLiteral("/files/0123456789abcdef0123456789abcdef"), &first);
    ask(origin + QStringLiteral("/files/fedcba9876543210fedcba9876543210"), &second);
    const QDeadlineTimer deadline(20'000);
    while (StudioVideoController::livePipelines() == 0 && !deadline.hasExpired())
        QTest::qWait(10);
    first.underWay = StudioVideoController::livePipelines() == 1 && !first.answer;
}

} // namespace

int main(int argc, char **argv)
{
    SilentOrigin origin;
    if (!origin.port()) {
        std::fprintf(stderr, "FAIL: no loopback port to listen on\n");
        return 1;
    }
    int passed = 0;
    int failed = 0;
    const auto check = [&](bool ok, const char *what, int round) {
        std::fprintf(stderr, "%s: round %d: %s\n", ok ? "PASS" : "FAIL", round, what);
        ++(ok ? passed : failed);
    };
    for (int round = 1; round <= 2; ++round) {
        Round first;
        Round second;
        {
            QApplication app(argc, argv);
            startGrab(origin.port(), first, second);
            check(first.underWay, "the grab is under way when the application goes", round);
        }
        check(first.answer && first.answer->isNull(), "the grab under way ends with no picture", round);
        check(second.answer && second.answer->isNull(), "the grab waiting its turn ends with no picture", round);
        check(StudioVideoController::livePipelines() == 0, "no pipeline outlives the application", round);
    }
    std::fprintf(stderr, "%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
