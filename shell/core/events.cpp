/*
 * Keeps native listeners by name in a mutex-guarded list. listen hands out ids from 1 upward,
 * unlisten removes by id, and emit_native copies the matching handlers before calling them.
 */
#include "app.hpp"

namespace zorvik::shell::core {

std::uint32_t EventBus::listen(std::string name, EventHandler handler)
{
    std::lock_guard lock(m_mutex);
    auto const id = m_next_id++;
    m_listeners.push_back(Listener{id, std::move(name), std::move(handler)});
    return id;
}

void EventBus::unlisten(std::uint32_t id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_listeners, [id](Listener const& listener) { return listener.id == id; });
}

// Because the handlers are copied under the lock, a listener removed during an emit may still be
// called in that round, and one added during it is not.
void EventBus::emit_native(Event const& event)
{
    std::vector<EventHandler> handlers;
    {
        std::lock_guard lock(m_mutex);
        for (auto const& listener : m_listeners)
            if (listener.name == event.name)
                handlers.push_back(listener.handler);
    }
    // Called without the lock, so that a listener may listen or emit itself.
    for (auto const& handler : handlers)
        handler(event);
}

std::vector<std::string> EventBus::names() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (auto const& listener : m_listeners)
        if (std::find(names.begin(), names.end(), listener.name) == names.end())
            names.push_back(listener.name);
    return names;
}

}
