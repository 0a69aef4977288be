// A serial server played by the test on 127.0.0.1: it accepts one client and
// speaks raw TCP, telnet with COM port control, or TLS, with its own small
// telnet decoder and certificates made in memory, so that the remote
// transport is not tested against itself. The accept and the handshake run
// on a thread of their own while the client opens; everything after that
// runs on the test's thread.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace mzt::test {

// A key and a self-signed certificate for the names in `altNames`
// ("IP:127.0.0.1,DNS:localhost"), which also serves as its own CA.
class TestCertificate {
  public:
    explicit TestCertificate(const std::string& altNames, const std::string& commonName = "mzt") {
        key_ = EVP_EC_gen("P-256");
        cert_ = X509_new();
        X509_set_version(cert_, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert_), ++Serial());
        X509_gmtime_adj(X509_getm_notBefore(cert_), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert_), 24 * 3600);
        X509_set_pubkey(cert_, key_);
        X509_NAME* name = X509_get_subject_name(cert_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                   -1, 0);
        X509_set_issuer_name(cert_, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert_, cert_, nullptr, nullptr, 0);
        for (const auto& [nid, value] :
             {std::pair<int, std::string>{NID_subject_alt_name, altNames},
              {NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
            X509_add_ext(cert_, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(cert_, key_, EVP_sha256());
    }
    ~TestCertificate() {
        X509_free(cert_);
        EVP_PKEY_free(key_);
        if (!file_.empty()) {
            std::filesystem::remove(file_);
        }
    }
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    X509* Cert() const { return cert_; }
    EVP_PKEY* Key() const { return key_; }
    std::string Pem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, cert_);
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        std::string pem(data, static_cast<size_t>(n));
        BIO_free(bio);
        return pem;
    }
    // The certificate in a file of its own, for a client's CA option.
    const std::string& File() {
        if (file_.empty()) {
            char name[] = "/tmp/mzt_test_ca_XXXXXX";
            const int fd = ::mkstemp(name);
            ::close(fd);
            file_ = name;
            std::ofstream(file_) << Pem();
        }
        return file_;
    }

  private:
    static long& Serial() {
        static long serial = 0;
        return serial;
    }
    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
    std::string file_;
};

// Bytes of a telnet stream as a server reads them: the data, and the
// sub-negotiations and option requests seen, decoded on their own.
struct TelnetSeen {
    std::string data;
    std::vector<std::string> subs;                   // without IAC SB and IAC SE
    std::vector<std::pair<uint8_t, uint8_t>> verbs;  // (WILL/WONT/DO/DONT, option)
};

class TelnetReader {
  public:
    void Take(const std::string& bytes, TelnetSeen& seen) {
        for (const char ch : bytes) {
            const auto b = static_cast<uint8_t>(ch);
            switch (state_) {
                case 0:  // data
                    if (b == 0xFF) {
                        state_ = 1;
                    } else {
                        seen.data += ch;
                    }
                    break;
                case 1:  // after IAC
                    if (b == 0xFF) {
                        seen.data += ch;
                        state_ = 0;
                    } else if (b >= 251 && b <= 254) {
                        verb_ = b;
                        state_ = 2;
                    } else if (b == 250) {
                        sub_.clear();
                        state_ = 3;
                    } else {
                        state_ = 0;
                    }
                    break;
                case 2:  // option of a verb
                    seen.verbs.emplace_back(verb_, b);
                    state_ = 0;
                    break;
                case 3:  // sub-negotiation
                    if (b == 0xFF) {
                        state_ = 4;
                    } else {
                        sub_ += ch;
                    }
                    break;
                case 4:  // IAC inside a sub-negotiation
                    if (b == 240) {
                        seen.subs.push_back(sub_);
                        state_ = 0;
                    } else {
                        sub_ += ch;
                        state_ = 3;
                    }
                    break;
            }
        }
    }

  private:
    int state_ = 0;
    uint8_t verb_ = 0;
    std::string sub_;
};

class LoopbackServer {
  public:
    enum class Kind { kRaw, kTelnet, kTls };
    struct Setup {
        Kind kind = Kind::kRaw;
        // Telnet: how the server takes COM port control.
        enum class ComPort { kAgree, kRefuse, kSilent, kCloseAtOnce } comPort = ComPort::kAgree;
        // Telnet: the baud rate it reports; 0 = the one asked for.
        uint32_t reportBaud = 0;
        // TLS: the server's certificate (not owned).
        TestCertificate* certificate = nullptr;
    };
    static constexpr int kWaitMs = 5000;

    explicit LoopbackServer(Setup setup) : setup_(setup) {
        // A client that leaves in the middle of a handshake fails a write,
        // not the test.
        ::signal(SIGPIPE, SIG_IGN);
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        if (setup_.kind == Kind::kTls) {
            ctx_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(ctx_, setup_.certificate->Cert());
            SSL_CTX_use_PrivateKey(ctx_, setup_.certificate->Key());
        }
        acceptor_ = std::thread([this] { AcceptAndHandshake(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        if (acceptor_.joinable()) {
            acceptor_.join();
        }
        CloseClient();
        ::close(listen_);
        SSL_CTX_free(ctx_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t Port() const { return port_; }
    std::string Url(const char* scheme, const char* host = "127.0.0.1") const {
        return std::string(scheme) + "://" + host + ":" + std::to_string(port_);
    }

    // Waits for the accept thread; true when a client came and the handshake
    // passed.
    bool Ready() {
        if (acceptor_.joinable()) {
            acceptor_.join();
        }
        return ready_;
    }

    // Sends bytes as they go on the stream, each piece in a segment of its
    // own.
    void SendRaw(const std::string& bytes) {
        Ready();
        Write(bytes);
    }
    // Sends bridge bytes: 0xFF doubled on a telnet stream.
    void SendData(const std::string& data) {
        if (setup_.kind != Kind::kTelnet) {
            SendRaw(data);
            return;
        }
        std::string escaped;
        for (const char c : data) {
            escaped += c;
            if (static_cast<uint8_t>(c) == 0xFF) {
                escaped += c;
            }
        }
        SendRaw(escaped);
    }

    // Reads what the client sent until `n` data bytes are there or `idleMs`
    // pass without a byte.
    const TelnetSeen& Receive(size_t n = SIZE_MAX, int idleMs = 50) {
        Ready();
        while (seen_.data.size() < n && client_ >= 0) {
            std::string bytes = ReadSome(idleMs);
            if (bytes.empty()) {
                break;
            }
            Take(bytes);
        }
        return seen_;
    }
    // Data bytes received so far, taken away.
    std::string TakeData(size_t n = SIZE_MAX, int idleMs = 50) {
        Receive(n, idleMs);
        std::string data = std::move(seen_.data);
        seen_.data.clear();
        return data;
    }
    const TelnetSeen& Seen() const { return seen_; }
    uint32_t BaudAsked() const { return baudAsked_; }
    // Bytes read from the client after a TLS handshake that failed (none
    // should come).
    size_t BytesAfterFailedHandshake() const { return afterFailure_; }

    void CloseClient() {
        Ready();
        if (ssl_ != nullptr) {
            SSL_free(ssl_);
            ssl_ = nullptr;
        }
        if (client_ >= 0) {
            ::close(client_);
            client_ = -1;
        }
    }

  private:
    void Write(const std::string& bytes) {
        if (ssl_ != nullptr) {
            SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
        } else if (client_ >= 0) {
            [[maybe_unused]] const ssize_t w =
                ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
    }

    void Take(const std::string& bytes) {
        if (setup_.kind == Kind::kTelnet) {
            telnet_.Take(bytes, seen_);
        } else {
            seen_.data += bytes;
        }
    }

    std::string ReadSome(int ms) {
        char buf[4096];
        if (ssl_ != nullptr && SSL_pending(ssl_) > 0) {
            const int r = SSL_read(ssl_, buf, sizeof buf);
            return r > 0 ? std::string(buf, static_cast<size_t>(r)) : std::string();
        }
        pollfd p{client_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) {
            return {};
        }
        if (ssl_ != nullptr) {
            const int r = SSL_read(ssl_, buf, sizeof buf);
            if (r <= 0 && SSL_get_error(ssl_, r) == SSL_ERROR_WANT_READ) {
                return ReadSome(ms);  // a record still coming
            }
            return r > 0 ? std::string(buf, static_cast<size_t>(r)) : std::string();
        }
        const ssize_t r = ::recv(client_, buf, sizeof buf, 0);
        peerGone_ = r == 0;
        return r > 0 ? std::string(buf, static_cast<size_t>(r)) : std::string();
    }

    void AcceptAndHandshake() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                client_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                break;
            }
        }
        if (client_ < 0) {
            return;
        }
        const int on = 1;
        ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        switch (setup_.kind) {
            case Kind::kRaw:
                ready_ = true;
                break;
            case Kind::kTls:
                ready_ = TlsHandshake();
                break;
            case Kind::kTelnet:
                ready_ = TelnetHandshake();
                break;
        }
    }

    bool TlsHandshake() {
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, client_);
        timeval tv{kWaitMs / 1000, 0};
        ::setsockopt(client_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (SSL_accept(ssl_) == 1) {
            return true;
        }
        ERR_clear_error();
        // Whatever the client sends after its refusal (nothing, if it keeps
        // the protocol's bytes to itself).
        char buf[256];
        tv = {0, 300000};
        ::setsockopt(client_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        for (ssize_t r; (r = ::recv(client_, buf, sizeof buf, 0)) > 0;) {
            afterFailure_ += static_cast<size_t>(r);
        }
        return false;
    }

    bool TelnetHandshake() {
        using ComPort = Setup::ComPort;
        if (setup_.comPort == ComPort::kCloseAtOnce) {
            ::close(client_);
            client_ = -1;
            return false;
        }
        // Noise a real server sends first: it offers to echo and asks for
        // the client's terminal type.
        Write(std::string("\xFF\xFB\x01\xFF\xFD\x18", 6));
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        size_t verbsDone = 0;
        size_t subsDone = 0;
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            const std::string bytes = ReadSome(20);
            if (peerGone_) {
                return false;
            }
            if (bytes.empty()) {
                continue;
            }
            Take(bytes);
            for (; verbsDone < seen_.verbs.size(); ++verbsDone) {
                const auto [verb, option] = seen_.verbs[verbsDone];
                if (verb == 251 && option == 44) {  // WILL COM-PORT-OPTION
                    if (setup_.comPort == ComPort::kAgree) {
                        Write(std::string("\xFF\xFD\x2C", 3));
                    } else if (setup_.comPort == ComPort::kRefuse) {
                        Write(std::string("\xFF\xFE\x2C", 3));
                    }
                } else if (verb == 251 && option == 0) {
                    Write(std::string("\xFF\xFD\x00", 3));  // DO BINARY
                } else if (verb == 253 && (option == 0 || option == 3)) {
                    Write(std::string("\xFF\xFB", 2) + static_cast<char>(option));
                }
            }
            for (; subsDone < seen_.subs.size(); ++subsDone) {
                const std::string& sub = seen_.subs[subsDone];
                if (sub.size() == 6 && sub[0] == 44 && sub[1] == 1) {
                    for (size_t i = 2; i < 6; ++i) {
                        baudAsked_ = (baudAsked_ << 8) | static_cast<uint8_t>(sub[i]);
                    }
                    const uint32_t b = setup_.reportBaud != 0 ? setup_.reportBaud : baudAsked_;
                    std::string reply("\xFF\xFA\x2C\x65", 4);
                    for (const int shift : {24, 16, 8, 0}) {
                        const auto v = static_cast<char>((b >> shift) & 0xFF);
                        reply += v;
                        if (static_cast<uint8_t>(v) == 0xFF) {
                            reply += v;
                        }
                    }
                    Write(reply + "\xFF\xF0");
                    return true;
                }
            }
        }
        return false;
    }

    Setup setup_;
    int listen_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    std::thread acceptor_;
    std::atomic<bool> stop_{false};
    bool ready_ = false;
    bool peerGone_ = false;
    TelnetReader telnet_;
    TelnetSeen seen_;
    uint32_t baudAsked_ = 0;
    size_t afterFailure_ = 0;
};

}  // namespace mzt::test
