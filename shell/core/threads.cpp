/*
 * Starts an operating-system thread with a chosen stack size and name and hands back a NamedThread
 * that owns it. The body lives in a heap Native whose address the new thread gets, so moving the
 * NamedThread leaves that address valid. The destructor joins a thread that nobody joined.
 */
#include <pthread.h>

#include <cstring>

#include "app.hpp"

namespace zorvik::shell {

struct NamedThread::Native {
    pthread_t thread{};
    std::function<void()> body{};
    bool joined{false};
};

NamedThread::NamedThread(std::unique_ptr<Native> native)
    : m_native(std::move(native))
{
}
NamedThread::NamedThread(NamedThread&&) noexcept = default;
NamedThread& NamedThread::operator=(NamedThread&&) noexcept = default;

NamedThread::~NamedThread()
{
    // A thread nobody joined must not outlive the body it runs.
    if (m_native && !m_native->joined)
        join_thread(*this);
}

namespace {
void* thread_main(void* arg)
{
    auto* native = static_cast<NamedThread::Native*>(arg);
    native->body();
    return nullptr;
}
}

Result<NamedThread> spawn_named_thread(std::size_t stack_bytes, std::string name, std::function<void()> body)
{
    if (auto fault = core::injected_fault("spawn_named_thread", name))
        return *fault;
    auto native = std::make_unique<NamedThread::Native>();
    native->body = std::move(body);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    // A stack size the system refuses skips the create, and its error code is kept for the report
    // below.
    if (error == 0)
        error = pthread_create(&native->thread, &attributes, thread_main, native.get());
    pthread_attr_destroy(&attributes);
    // The failure comes back as the system's text for the code, with the number itself appended.
    if (error != 0)
        return make_error(std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")");
    // Linux keeps at most 15 bytes of a thread's name.
    pthread_setname_np(native->thread, name.substr(0, 15).c_str());
    return NamedThread(std::move(native));
}

void join_thread(NamedThread& thread)
{
    // Joining twice, or joining a handle that was moved from, does nothing.
    if (!thread.m_native || thread.m_native->joined)
        return;
    pthread_join(thread.m_native->thread, nullptr);
    thread.m_native->joined = true;
}

}
