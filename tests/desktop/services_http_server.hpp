#pragma once

#include <arpa/inet.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A small HTTP/1.0 server on 127.0.0.1 and a free port for the updater tests:
// it answers fixed responses by path and records the paths it was asked for.
namespace zorvik::test {

struct Response {
    int status{200};
    std::string body;
    // Sends no Content-Length: the body ends where the connection does.
    bool unsized{false};
    // Sends only this much of the body, then nothing more until the client
    // gives up and closes the connection.
    std::optional<std::size_t> stall_after{};
    // Sent as the Location header (with a status such as 302) when not empty.
    std::string location{};
};

class LoopbackServer {
public:
    LoopbackServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    LoopbackServer(LoopbackServer const&) = delete;
    LoopbackServer& operator=(LoopbackServer const&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    void answer(std::string const& path, Response response)
    {
        std::lock_guard lock(m_mutex);
        m_responses[path] = std::move(response);
    }

    std::vector<std::string> requested()
    {
        std::lock_guard lock(m_mutex);
        return m_requested;
    }

private:
    void serve()
    {
        for (;;) {
            int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                auto got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            auto first_space = request.find(' ');
            auto second_space = request.find(' ', first_space + 1);
            std::string path = first_space == std::string::npos
                ? std::string()
                : request.substr(first_space + 1, second_space - first_space - 1);
            Response response{404, "not found"};
            {
                std::lock_guard lock(m_mutex);
                m_requested.push_back(path);
                if (auto found = m_responses.find(path); found != m_responses.end())
                    response = found->second;
            }
            std::string body = response.status == 204 ? "" : response.body;
            std::string reply = "HTTP/1.0 " + std::to_string(response.status) + " Answer\r\n"
                + (response.unsized ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n")
                + (response.location.empty() ? "" : "Location: " + response.location + "\r\n")
                + "Connection: close\r\n\r\n" + body.substr(0, response.stall_after.value_or(body.size()));
            for (std::size_t sent = 0; sent < reply.size();) {
                auto n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            if (response.stall_after) {
                // Held open (for at most a minute) until the client hangs up.
                pollfd hang_up{client, POLLIN, 0};
                while (::poll(&hang_up, 1, 60000) > 0 && ::recv(client, buffer, sizeof buffer, 0) > 0) { }
            }
            ::close(client);
        }
    }

    int m_listener{-1};
    unsigned short m_port{};
    std::thread m_thread{};
    std::mutex m_mutex{};
    std::map<std::string, Response> m_responses{};
    std::vector<std::string> m_requested{};
};

}
