/*
 * Runs tasks on a fixed set of worker threads that share one queue under one mutex, taking them in
 * the order they were spawned. hold pauses the taking of new tasks without stopping those already
 * running. wait_idle blocks until the queue is empty and no task runs, and the destructor wakes
 * every worker and joins it.
 */
#include "app.hpp"

namespace zorvik::shell::core {

TaskPool::TaskPool(std::size_t threads)
{
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { worker_loop(); });
}

TaskPool::~TaskPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void TaskPool::spawn(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void TaskPool::hold(bool held)
{
    {
        std::lock_guard lock(m_mutex);
        m_held = held;
    }
    m_wake.notify_all();
}

void TaskPool::wait_idle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && m_running == 0; });
}

std::size_t TaskPool::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size() + m_running;
}

void TaskPool::worker_loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || (!m_held && !m_queue.empty()); });
        // Only a stopping pool with nothing queued ends a worker, so tasks still queued, even
        // while held, run before the destructor's joins return.
        if (m_queue.empty())
            return;
        auto work = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_running;
        lock.unlock();
        work();
        // The task's captures go before the pool counts it as done, so that an
        // answer held by them is delivered first.
        work = nullptr;
        lock.lock();
        --m_running;
        if (m_queue.empty() && m_running == 0)
            m_idle.notify_all();
    }
}

}
