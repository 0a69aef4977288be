/*
 * Connects to a serial server over plain TCP, TLS, or telnet with COM port control, and serves it
 * through the same read, write, purge and queue calls as a local serial port. Open resolves and
 * connects within one deadline, then runs the TLS handshake or the COM port negotiation. On any
 * failure it releases everything and holds off new attempts for the retry time. Pull drains the
 * socket without waiting, passes bytes through the telnet codec when there is one, and queues the
 * payload in rx_, where Read, Purge and QueueStatus consume it. Send and Pull set closed_ when the
 * connection fails, and both refuse the socket from then on until Release resets the state.
 */
#include "link/transports/RemoteTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mzt::link {

namespace {

// TLS writes through the socket with write(), which raises SIGPIPE when the
// server has gone. The signal is held back on this thread while TLS works
// and a SIGPIPE it caused is taken off again, so that a lost server ends a
// transaction instead of the program.
class SigpipeGuard {
  public:
    // Records whether SIGPIPE was already pending before blocking it, so the destructor removes
    // only a signal raised while the guard was alive and leaves an earlier one alone.
    SigpipeGuard() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    // The pending SIGPIPE is consumed with a zero-time sigtimedwait before the old mask comes
    // back; restoring the mask first would deliver the signal and end the program.
    ~SigpipeGuard() {
        sigset_t pending;
        sigpending(&pending);
        if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec zero{};
            while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

  private:
    // The set holding only SIGPIPE, and the thread's signal mask as it was before the guard.
    sigset_t pipe_{};
    sigset_t old_{};
    bool wasPending_ = false;
};

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// Reports the newest error on OpenSSL's queue and empties the queue, so the next TLS call starts
// clean and cannot report this error again; an empty queue gives "no reason given".
std::string OpenSslErrorText() {
    const unsigned long e = ERR_peek_last_error();
    ERR_clear_error();
    if (e == 0) {
        return "no reason given";
    }
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    return text;
}

// Gives the connected address as a numeric host and port. IPv6 hosts are bracketed, as in
// "[::1]:4001", so the port stays separable. A failed getpeername or getnameinfo gives an empty
// string.
std::string NumericPeer(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return {};
    }
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, port, sizeof port,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return {};
    }
    const bool v6 = addr.ss_family == AF_INET6;
    return (v6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + port;
}

// True for IPv4 or IPv6 address text. The result decides whether the certificate is checked
// against an IP address or a host name.
bool IsAddressLiteral(const std::string& host) {
    in6_addr v6{};
    in_addr v4{};
    return ::inet_pton(AF_INET, host.c_str(), &v4) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

// Turns the time left into a poll timeout. A past deadline gives 0, so poll only checks and
// returns. Anything over a minute is cut to 60000 ms, which also keeps the value inside an int.
int PollMs(int64_t left) {
    return static_cast<int>(std::clamp<int64_t>(left, 0, 60000));
}

}  // namespace

RemoteTransport::RemoteTransport(RemoteAddress address, RemoteOptions options)
    : address_(std::move(address)), options_(std::move(options)) {}

// Release on destruction sends the TLS close notice if the link is still good, then frees the TLS
// objects and the socket.
RemoteTransport::~RemoteTransport() {
    Close();
}

// The transport has exactly one endpoint, listed under its URL, which is also the serial that Open
// accepts.
std::vector<BridgeInfo> RemoteTransport::List() {
    return {{RemoteDescription(address_), address_.Url()}};
}

std::string RemoteTransport::Endpoint() const {
    return IsOpen() ? address_.Url() : std::string();
}

// Keeps the reason, with the URL in front, for OpenFailure. It returns false so callers can write
// return Fail(...). Release does not clear it.
bool RemoteTransport::Fail(const std::string& why) {
    failure_ = address_.Url() + ": " + why;
    return false;
}

int RemoteTransport::Open(const std::string& serial, uint32_t readTimeoutMs,
                          uint32_t writeTimeoutMs) {
    // Any earlier connection is dropped first, so every set-up step starts with fd_ at -1 and with
    // no TLS or telnet state.
    Close();
    if (serial != address_.Url()) {
        return kStatusDeviceNotFound;
    }
    const int64_t now = MonotonicMs();
    if (now < nextAttemptMs_) {
        return kStatusDeviceNotOpened;  // the last failure stands until then
    }
    // The reason is cleared only once a real attempt begins, so an early retry refused above still
    // reports the previous failure.
    failure_.clear();
    readTimeoutMs_ = readTimeoutMs;
    writeTimeoutMs_ = writeTimeoutMs;
    // One deadline covers connect, handshake and COM port set-up together. For example, with
    // connectTimeoutMs 3000 and a read time-out of 5000, all three steps must finish within 5000
    // ms of now.
    const int64_t deadline = now + std::max(options_.connectTimeoutMs, readTimeoutMs);
    bool ok = Connect(deadline);
    if (ok && address_.scheme == RemoteScheme::kTls) {
        ok = Handshake(deadline);
    }
    if (ok && address_.scheme == RemoteScheme::kRfc2217) {
        ok = ComPortSetup(deadline);
    }
    if (!ok) {
        // Release frees whatever the failed step left behind (socket, TLS objects, codec) but
        // keeps failure_. The hold-off starts after that: with retryMs 1000, any Open in the next
        // second returns at once.
        Release();
        nextAttemptMs_ = MonotonicMs() + options_.retryMs;
        return kStatusDeviceNotOpened;
    }
    // What arrived while the link was being set up is no answer to anything.
    rx_.clear();
    nextAttemptMs_ = 0;
    return kStatusOk;
}

// Tries each address the lookup returns, in order, and keeps the first that connects. The variable
// why holds the reason of the last address tried and is reported only if none works.
bool RemoteTransport::Connect(int64_t deadline) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address_.port);
    const int lookup = ::getaddrinfo(address_.host.c_str(), port.c_str(), &hints, &found);
    if (lookup != 0) {
        return Fail("cannot find the host: " + std::string(::gai_strerror(lookup)));
    }
    std::string why = "no address to connect to";
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        // A non-blocking socket lets connect be bounded by the deadline through poll instead of by
        // the system's own connect timeout. Close-on-exec keeps the socket out of child processes.
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                ai->ai_protocol);
        if (fd < 0) {
            why = ErrnoText(errno);
            continue;
        }
        int error = 0;
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            error = errno;
            // A non-blocking connect reports EINPROGRESS. The socket turning writable means the
            // attempt finished, and SO_ERROR then gives 0 for success or the reason it failed.
            if (error == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                int ready = 0;
                do {
                    ready = ::poll(&p, 1, PollMs(deadline - MonotonicMs()));
                } while (ready < 0 && errno == EINTR);
                socklen_t len = sizeof error;
                // A poll result of 0 means the deadline passed. A poll error other than EINTR is
                // counted the same way.
                if (ready <= 0) {
                    error = ETIMEDOUT;
                } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) {
                    error = errno;
                }
            }
        }
        if (error != 0) {
            why = error == ETIMEDOUT ? "no answer from the server" : ErrnoText(error);
            ::close(fd);
            continue;
        }
        // fd_ is set only here, so fd_ still at -1 after the loop means no address worked.
        fd_ = fd;
        break;
    }
    ::freeaddrinfo(found);
    if (fd_ < 0) {
        return Fail(why);
    }
    // Frames are small and wait for their answer: each goes out at once.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    // With 10 s idle, probes every 5 s and 3 unanswered probes, the kernel gives up on a silent
    // server about 10 + 3×5 = 25 s after the last traffic, and the next Pull or Send sees the
    // error.
    const int idleS = 10;
    const int intervalS = 5;
    const int probes = 3;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &idleS, sizeof idleS);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &intervalS, sizeof intervalS);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    // closed_ is reset because this is a new, live connection.
    peer_ = NumericPeer(fd_);
    closed_ = false;
    return true;
}

// Errors left by earlier calls are cleared so OpenSslErrorText reports what this handshake did.
bool RemoteTransport::Handshake(int64_t deadline) {
    ERR_clear_error();
    // Failures from here on leave ctx_ and ssl_ allocated; Open's call to Release frees them.
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (ctx_ == nullptr) {
        return Fail("TLS is not available: " + OpenSslErrorText());
    }
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    // SSL_VERIFY_PEER makes the handshake itself fail on a certificate that does not verify,
    // rather than only recording the result.
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    if (!options_.caFile.empty()) {
        if (SSL_CTX_load_verify_locations(ctx_, options_.caFile.c_str(), nullptr) != 1) {
            return Fail("cannot read the CA file " + options_.caFile + ": " + OpenSslErrorText());
        }
    } else if (SSL_CTX_set_default_verify_paths(ctx_) != 1) {
        return Fail("cannot read the system's trusted certificates: " + OpenSslErrorText());
    }
    ssl_ = SSL_new(ctx_);
    if (ssl_ == nullptr || SSL_set_fd(ssl_, fd_) != 1) {
        return Fail("TLS is not available: " + OpenSslErrorText());
    }
    // Lets a retried SSL_write pass a buffer at a different address from the attempt that returned
    // a WANT condition, which OpenSSL otherwise rejects.
    SSL_set_mode(ssl_, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // The certificate must name the host as the port text does.
    if (IsAddressLiteral(address_.host)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), address_.host.c_str()) != 1) {
            return Fail("cannot check the server's address: " + OpenSslErrorText());
        }
    } else {
        // A wildcard must stand for a whole label: "*.example.com" matches "a.example.com", while
        // a partial pattern such as "a*.example.com" matches nothing.
        SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // The name is both checked against the certificate and sent as SNI, so a server with
        // several certificates can pick the right one; an IP literal is sent without SNI.
        if (SSL_set1_host(ssl_, address_.host.c_str()) != 1 ||
            SSL_set_tlsext_host_name(ssl_, address_.host.c_str()) != 1) {
            return Fail("cannot check the server's name: " + OpenSslErrorText());
        }
    }
    for (;;) {
        int r = 0;
        int e = 0;
        {
            SigpipeGuard guard;
            // On the non-blocking socket, SSL_connect returns WANT_READ or WANT_WRITE until the
            // server's messages arrive. The error code is read inside the guard, before anything
            // else can change OpenSSL's error queue.
            r = SSL_connect(ssl_);
            e = r == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, r);
        }
        if (r == 1) {
            return true;
        }
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            // Records which direction OpenSSL is waiting on, so Wait polls for writable rather
            // than readable when needed.
            tlsWantsWrite_ = e == SSL_ERROR_WANT_WRITE;
            if (MonotonicMs() >= deadline) {
                return Fail("no answer to the TLS handshake");
            }
            Wait(deadline);
            continue;
        }
        // Checked before the generic error so that a rejected certificate is named as such, for
        // example expired, wrong name or unknown issuer.
        const long verdict = SSL_get_verify_result(ssl_);
        if (verdict != X509_V_OK) {
            return Fail("the server's certificate is refused: " +
                        std::string(X509_verify_cert_error_string(verdict)));
        }
        // OpenSSL reports the peer closing the socket mid-handshake as a syscall error with an
        // empty error queue.
        if (e == SSL_ERROR_SYSCALL && ERR_peek_last_error() == 0) {
            return Fail("the server closed the connection during the TLS handshake");
        }
        return Fail("the TLS handshake failed: " + OpenSslErrorText());
    }
}

bool RemoteTransport::ComPortSetup(int64_t deadline) {
    // Creating the codec first makes Take route everything Pull receives through it, so the
    // server's negotiation replies update the codec's state.
    telnet_ = std::make_unique<TelnetCodec>();
    if (!Send(telnet_->Opening(), deadline)) {
        return Fail("the server closed the connection");
    }
    // The line settings go out once the server has agreed to COM port control;
    // the server's report of its baud rate ends the set-up.
    bool settingsSent = false;
    // True when the last Pull brought something the loop acts on, so it goes round again without
    // waiting on the socket.
    const auto news = [&] {
        return telnet_->ComPortRefused() || (telnet_->ComPortAgreed() && !settingsSent) ||
               (settingsSent && telnet_->ServerBaud());
    };
    // Each pass fails on refusal, sends the line settings once agreement arrives, and ends when
    // the server reports its baud rate after the settings. Otherwise it pulls, and it waits only
    // if nothing new came and time is left.
    for (;;) {
        if (telnet_->ComPortRefused()) {
            return Fail("the server refuses COM port control (RFC 2217); is it a raw TCP port?");
        }
        if (telnet_->ComPortAgreed() && !settingsSent) {
            if (!Send(TelnetCodec::LineSettings(options_.baud), deadline)) {
                return Fail("the server closed the connection");
            }
            settingsSent = true;
        }
        if (settingsSent && telnet_->ServerBaud()) {
            break;
        }
        if (!Pull()) {
            return Fail("the server closed the connection");
        }
        if (news()) {
            continue;
        }
        if (MonotonicMs() >= deadline) {
            return Fail(settingsSent ? "the server did not confirm the baud rate"
                                     : "no answer to COM port control (RFC 2217); is it a raw "
                                       "TCP port?");
        }
        Wait(deadline);
    }
    // The server may report a different rate than the one asked for, and a mismatch fails the
    // open. For example, asking for 9600 and getting a report of 19200 gives "runs its port at
    // 19200 baud instead of 9600".
    if (*telnet_->ServerBaud() != options_.baud) {
        return Fail("the server runs its port at " + std::to_string(*telnet_->ServerBaud()) +
                    " baud instead of " + std::to_string(options_.baud));
    }
    return true;
}

// Frees in dependency order: the TLS session, then its context, then the socket the session wrote
// through. It resets all connection state but keeps failure_, nextAttemptMs_ and the time-outs, so
// Open's hold-off and OpenFailure still work.
void RemoteTransport::Release() {
    if (ssl_ != nullptr) {
        // One try at the notice that we are leaving, on a connection that
        // got through its handshake and has not failed since.
        if (!closed_ && SSL_is_init_finished(ssl_) == 1) {
            SigpipeGuard guard;
            SSL_shutdown(ssl_);
        }
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (ctx_ != nullptr) {
        SSL_CTX_free(ctx_);
        ctx_ = nullptr;
    }
    // Clears leftover errors so they cannot appear in a later OpenSslErrorText.
    ERR_clear_error();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    telnet_.reset();
    rx_.clear();
    closed_ = false;
    tlsWantsWrite_ = false;
    peer_.clear();
}

void RemoteTransport::Close() {
    Release();
}

// Without telnet, every received byte is payload. With telnet, the codec splits the bytes into
// payload for rx_ and the replies the protocol needs, and those replies are sent at once.
void RemoteTransport::Take(const uint8_t* data, size_t n) {
    if (!telnet_) {
        rx_.insert(rx_.end(), data, data + n);
        return;
    }
    std::string replies;
    telnet_->Take(data, n, rx_, replies);
    if (!replies.empty()) {
        // The reply deadline is at least 100 ms, so a write time-out of 0 still gives replies a
        // chance. The result is not checked here; a failed connection shows through closed_ on the
        // next Pull or Send.
        Send(replies, MonotonicMs() + std::max<uint32_t>(writeTimeoutMs_, 100));
    }
}

bool RemoteTransport::Acknowledge(bool took) {
    // A server that holds back the rest of an answer until the first part is
    // acknowledged (Nagle's algorithm) would otherwise wait for our delayed
    // acknowledgement, tens of milliseconds per answer. The kernel falls
    // back to delaying by itself, so this is asked for after every read.
    if (took) {
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }
    // Always true, so Pull can end with return Acknowledge(took).
    return true;
}

// Returns false without touching the socket once closed_ is set.
bool RemoteTransport::Pull() {
    if (fd_ < 0 || closed_) {
        return false;
    }
    uint8_t buf[16384];
    bool took = false;
    // At most 1 MiB in one go, so that a flood cannot keep the caller here.
    for (int round = 0; round < 64; ++round) {
        if (ssl_ != nullptr) {
            int r = 0;
            int e = 0;
            {
                SigpipeGuard guard;
                ERR_clear_error();
                r = SSL_read(ssl_, buf, sizeof buf);
                // SSL_get_error depends on the error queue, so the code is taken right after the
                // call and still inside the guard.
                e = r > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, r);
            }
            if (r > 0) {
                Take(buf, static_cast<size_t>(r));
                took = true;
                continue;
            }
            // No more data for now is the normal end of a pull and returns true.
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                tlsWantsWrite_ = e == SSL_ERROR_WANT_WRITE;
                return Acknowledge(took);
            }
            // Any other result, such as a close notice, a reset or a protocol error, ends the
            // connection. closed_ then stops further reads and writes and makes Release skip the
            // shutdown notice.
            ERR_clear_error();
            closed_ = true;
            return false;
        }
        // A result of 0 means the server closed the connection in order, which falls through to
        // the closing branch below.
        const ssize_t r = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (r > 0) {
            Take(buf, static_cast<size_t>(r));
            took = true;
            continue;
        }
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Acknowledge(took);
        }
        closed_ = true;  // closed by the server, or the connection failed
        return false;
    }
    // After 64 full rounds, Pull returns true with data possibly still waiting; the rest is taken
    // by the next Pull.
    return Acknowledge(took) && !closed_;
}

// The poll result is not checked: callers go on to Pull or retry the TLS call, and that call finds
// out what happened.
void RemoteTransport::Wait(int64_t deadline) {
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0 || fd_ < 0) {
        return;
    }
    // On plain TCP tlsWantsWrite_ stays false, so this always waits for the socket to be readable.
    pollfd p{fd_, static_cast<short>(tlsWantsWrite_ ? POLLOUT : POLLIN), 0};
    ::poll(&p, 1, PollMs(left));
}

// Sends all of bytes or gives up. It returns false when the connection is closed or fails, setting
// closed_, and also when the deadline passes with bytes left, leaving closed_ unset.
bool RemoteTransport::Send(const std::string& bytes, int64_t deadline) {
    if (fd_ < 0 || closed_) {
        return false;
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        const size_t left = bytes.size() - sent;
        if (ssl_ != nullptr) {
            int r = 0;
            int e = 0;
            {
                SigpipeGuard guard;
                ERR_clear_error();
                r = SSL_write(ssl_, bytes.data() + sent, static_cast<int>(left));
                e = r > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, r);
            }
            if (r > 0) {
                sent += static_cast<size_t>(r);
                continue;
            }
            // A WANT condition is checked against the deadline before waiting, so a stalled server
            // cannot hold the write past it.
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                if (MonotonicMs() >= deadline) {
                    return false;
                }
                tlsWantsWrite_ = e == SSL_ERROR_WANT_WRITE;
                Wait(deadline);
                continue;
            }
            ERR_clear_error();
            closed_ = true;
            return false;
        }
        // MSG_NOSIGNAL keeps a lost server from raising SIGPIPE on the plain path, so no guard is
        // needed there; MSG_DONTWAIT keeps the call from blocking.
        const ssize_t w = ::send(fd_, bytes.data() + sent, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            sent += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) {
            continue;
        }
        // A full send buffer is waited out with poll for writable, up to the deadline.
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int64_t wait = deadline - MonotonicMs();
            if (wait <= 0) {
                return false;
            }
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, PollMs(wait));
            continue;
        }
        closed_ = true;
        return false;
    }
    return true;
}

// Pulls until rx_ holds n bytes, the connection ends, or the read time-out passes, then hands out
// up to n bytes. A time-out returns OK with got < n, as the serial backends do.
int RemoteTransport::Read(uint8_t* buf, size_t n, size_t& got) {
    got = 0;
    if (fd_ < 0) {
        return kStatusInvalidHandle;
    }
    const int64_t deadline = MonotonicMs() + readTimeoutMs_;
    bool alive = true;
    // When enough bytes are already queued, no network call is made.
    while (rx_.size() < n) {
        if (!Pull()) {
            alive = false;
            break;
        }
        // Checking right after Pull avoids a wait when the bytes have already arrived.
        if (rx_.size() >= n || MonotonicMs() >= deadline) {
            break;
        }
        Wait(deadline);
    }
    while (got < n && !rx_.empty()) {
        buf[got++] = rx_.front();
        rx_.pop_front();
    }
    // Closure is reported only when it cost the caller bytes. For example, with n=8 and the server
    // gone after 5 bytes, got is 5 and the result is an I/O error; if 8 bytes were queued before
    // closure, the result is OK.
    return alive || got == n ? kStatusOk : kStatusIoError;
}

int RemoteTransport::Write(const uint8_t* buf, size_t n, size_t& written) {
    written = 0;
    if (fd_ < 0) {
        return kStatusInvalidHandle;
    }
    if (n == 0) {
        return kStatusOk;
    }
    // With telnet, the payload goes through the codec's Escape so that payload bytes are not read
    // as protocol commands; on raw links it is copied as it is.
    const std::string wire =
        telnet_ ? telnet_->Escape(buf, n) : std::string(reinterpret_cast<const char*>(buf), n);
    if (!Send(wire, MonotonicMs() + writeTimeoutMs_)) {
        return kStatusIoError;
    }
    // written counts the caller's bytes, not the possibly longer form sent on the wire.
    written = n;
    return kStatusOk;
}

int RemoteTransport::Purge(bool rx, bool tx) {
    if (fd_ < 0) {
        return kStatusInvalidHandle;
    }
    if (rx) {
        // Pulls first so that bytes already in the kernel's buffer are dropped too, not only those
        // already queued.
        Pull();
        rx_.clear();
    }
    // A purge of both queues (the one at connect) also empties the server's
    // buffers; the purge before every request stays on this side, where the
    // stale bytes are.
    if (tx && telnet_) {
        Send(TelnetCodec::Purge(rx ? telnet::kPurgeBoth : telnet::kPurgeToDevice),
             MonotonicMs() + writeTimeoutMs_);
    }
    // Reports an error if Pull or Send found the connection closed; a Send that only timed out is
    // not reported.
    return closed_ ? kStatusIoError : kStatusOk;
}

int RemoteTransport::QueueStatus(uint32_t& waiting) {
    waiting = 0;
    if (fd_ < 0) {
        return kStatusInvalidHandle;
    }
    // Pull both refreshes the count and detects that the server has gone.
    const bool alive = Pull();
    waiting = static_cast<uint32_t>(rx_.size());
    // Bytes that came before the server went are still there to read.
    return alive || !rx_.empty() ? kStatusOk : kStatusIoError;
}

}  // namespace mzt::link
