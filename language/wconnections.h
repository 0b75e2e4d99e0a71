#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Wendra {

// Handle of one listener of a WConnector.
class WConnectionID {
public:
    WConnectionID() = default;
    WConnectionID(std::int32_t id) : id_(id) {}

    std::int32_t id() const { return id_; }

    WConnectionID operator++(int)
    {
        WConnectionID old = *this;
        ++id_;
        return old;
    }

    friend bool operator<(WConnectionID a, WConnectionID b) { return a.id_ < b.id_; }
    friend bool operator==(WConnectionID a, WConnectionID b) { return a.id_ == b.id_; }

private:
    std::int32_t id_ = 0;
};

// A signal: listeners are called in the order they connected. Most signals
// never get a listener, so the map is only allocated by the first connect.
template <typename... Args>
class WConnector {
public:
    using Listener = std::function<void(Args...)>;
    using Connections = std::map<WConnectionID, Listener>;

    WConnector() = default;
    WConnector(const WConnector& other)
        : next_id_(other.next_id_),
          connections_(other.connections_ ? std::make_unique<Connections>(*other.connections_) : nullptr)
    {
    }
    WConnector& operator=(const WConnector& other)
    {
        if (this != &other)
            *this = WConnector(other);
        return *this;
    }
    WConnector(WConnector&&) noexcept = default;
    WConnector& operator=(WConnector&&) noexcept = default;

    WConnectionID connect(Listener listener)
    {
        if (!connections_)
            connections_ = std::make_unique<Connections>();
        WConnectionID id = next_id_++;
        connections_->emplace(id, std::move(listener));
        return id;
    }

    // Ignores ids that are not connected.
    void disconnect(WConnectionID id)
    {
        if (connections_)
            connections_->erase(id);
    }

    bool connected(WConnectionID id) const { return connections_ && connections_->count(id) != 0; }
    bool empty() const { return !connections_ || connections_->empty(); }
    std::size_t size() const { return connections_ ? connections_->size() : 0; }
    const Connections& connections() const
    {
        static const Connections none;
        return connections_ ? *connections_ : none;
    }

    // Runs over a snapshot of the ids, so listeners may connect or disconnect
    // listeners (themselves included) while the signal fires.
    void execute(Args... args)
    {
        if (empty())
            return;
        std::vector<WConnectionID> ids;
        ids.reserve(connections_->size());
        for (const auto& entry : *connections_)
            ids.push_back(entry.first);
        for (WConnectionID id : ids) {
            if (empty())
                return;
            auto it = connections_->find(id);
            if (it == connections_->end())
                continue;
            Listener listener = it->second;
            listener(args...);
        }
    }

private:
    WConnectionID next_id_;
    std::unique_ptr<Connections> connections_;
};

} // namespace Wendra
