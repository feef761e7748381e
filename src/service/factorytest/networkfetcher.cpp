/*
 * Implements HttpFetcher with QNetworkAccessManager. Get drops any reply still running, resets the
 * state and connects readyRead and finished to handlers that act only while their reply is the
 * current one. Finished maps the reply's error and HTTP status to state 1, 2 or 4 and wakes the
 * EventWait that Wait blocks on. Drop detaches and aborts the current reply.
 */
#include "service/factorytest/networkfetcher.h"

#include <QUrl>

#include <string>

#include "platform/text1252.h"

namespace kvr::service {

namespace {
const char* const TooLarge = "the protocol is larger than 4 MiB";
} // namespace

NetworkFetcher::NetworkFetcher() = default;

NetworkFetcher::~NetworkFetcher()
{
    Drop();
}

// FReply is cleared and the signals are disconnected before abort, because abort makes the reply
// emit finished, which would otherwise run Finished on a dropped reply.
void NetworkFetcher::Drop()
{
    if (!FReply)
        return;
    QNetworkReply* r = FReply;
    FReply = nullptr;
    QObject::disconnect(r, nullptr, nullptr, nullptr);
    r->abort();
    r->deleteLater();
}

void NetworkFetcher::Get(const std::string& Url)
{
    Drop();
    FBody.clear();
    FState = 0;
    FFailure.clear();
    QNetworkRequest request(QUrl(QString::fromStdString(Url)));
    QNetworkReply* reply = FManager.get(request);
    FReply = reply;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply] {
        if (reply != FReply)
            return;
        FBody += reply->readAll();
        // The limit is checked on each chunk, so reading stops at the first chunk that crosses 4
        // MiB.
        if (FBody.size() > MaxProtocolBytes) {
            FBody.clear();
            FState = 2;
            FFailure = TooLarge;
            Drop();
            FWait.Wake();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        if (reply == FReply)
            Finished();
    });
}

void NetworkFetcher::Finished()
{
    QNetworkReply* r = FReply;
    FBody += r->readAll();
    const QNetworkReply::NetworkError error = r->error();
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only a 2xx status without error succeeds: 404 gives state 2 with "HTTP status 404", and a
    // host not found or a refused connection gives state 4.
    if (error == QNetworkReply::NoError && status >= 200 && status < 300)
        FState = 1;
    else if (error == QNetworkReply::HostNotFoundError || error == QNetworkReply::ConnectionRefusedError)
        FState = 4;
    else
        FState = 2;
    // A status of 0 means no HTTP answer came, so the network error text is used.
    if (FState == 2)
        FFailure = status != 0 ? "HTTP status " + std::to_string(status) : platform::toCp1252(r->errorString());
    if (FState != 1)
        FBody.clear();
    // This repeats the size check for data that is read only when the reply finishes.
    if (FBody.size() > MaxProtocolBytes) {
        FBody.clear();
        FState = 2;
        FFailure = TooLarge;
    }
    FReply = nullptr;
    r->deleteLater();
    FWait.Wake();
}

void NetworkFetcher::Wait(unsigned Ms)
{
    FWait.Until([this] { return FState != 0; }, Ms);
}

void NetworkFetcher::Abort()
{
    // State is left as it is, 0 while waiting; the caller decides what an abort counts as.
    Drop();
    FBody.clear();
}

} // namespace kvr::service
