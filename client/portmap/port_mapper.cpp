/*
 * Runs a worker thread that carries out port-mapping requests made from other threads: the public
 * calls only set flags under m_ and wake cv_, and run reads them, calls the backend with the lock
 * released and queues events that take hands over in order. With nothing pending, the worker wakes
 * at the backend's renewal time and maps again.
 */
#include "client/portmap/port_mapper.h"

#include <chrono>

namespace vk {

// worker_ is the last member declared, so every field run reads is initialized before the thread
// starts.
RouterPortMapper::RouterPortMapper(NameResolver& resolver) : resolver_(resolver), worker_([this] { run(); }) {}

RouterPortMapper::~RouterPortMapper() { stop(); }

void RouterPortMapper::map(uint16_t tcpPort, uint16_t udpPort) {
    std::lock_guard<std::mutex> lock(m_);
    wantMapped_ = true;
    tcp_ = tcpPort;
    udp_ = udpPort;
    changed_ = true;
    cv_.notify_all();
}

void RouterPortMapper::unmap() {
    std::lock_guard<std::mutex> lock(m_);
    // An unmap with nothing wanted wakes nobody, so repeated calls cost no backend work.
    if (!wantMapped_) return;
    wantMapped_ = false;
    changed_ = true;
    cv_.notify_all();
}

void RouterPortMapper::removeLeftovers() {
    std::lock_guard<std::mutex> lock(m_);
    leftovers_ = true;
    cv_.notify_all();
}

std::vector<PortMapEvent> RouterPortMapper::take() {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<PortMapEvent> out;
    out.swap(events_);
    return out;
}

void RouterPortMapper::stop() {
    {
        std::lock_guard<std::mutex> lock(m_);
        // A second stop, including the one from the destructor, returns without joining again.
        if (stopping_) return;
        stopping_ = true;
        cv_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
}

void RouterPortMapper::post(PortMapEvent e) {
    std::lock_guard<std::mutex> lock(m_);
    events_.push_back(std::move(e));
}

void RouterPortMapper::run() {
    using Clock = std::chrono::steady_clock;
    // The backend lives in this thread from start to end (the COM service on Windows wants that).
    const std::unique_ptr<RouterBackend> backend = MakeRouterBackend(resolver_);
    // Far enough to mean "never", near enough for the condition variable's arithmetic.
    const auto never = [] { return Clock::now() + std::chrono::hours(24 * 365); };
    Clock::time_point renewAt = never();
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        // A wake by timeout with no flag set leaves changed_ false, which is read below as a
        // renewal.
        cv_.wait_until(lock, renewAt, [&] { return changed_ || leftovers_ || stopping_; });
        if (stopping_) break;
        if (leftovers_) {
            leftovers_ = false;
            lock.unlock();
            if (auto e = backend->removeLeftovers()) post(*e);
            lock.lock();
            // Leftovers go before any pending map change; the loop comes straight back because the
            // predicate still holds.
            continue;
        }
        const bool want = wantMapped_;
        const uint16_t tcp = tcp_, udp = udp_;
        const bool renewal = !changed_;
        changed_ = false;
        lock.unlock();
        // Reset before acting, so an unmap or a failed map ends renewals.
        renewAt = never();
        if (want) {
            const PortMapEvent e = backend->map(tcp, udp, renewal);
            // A renewal that goes through says nothing; one that fails is told.
            if (!renewal || e.kind != PortMapEvent::Mapped) post(e);
            if (e.kind == PortMapEvent::Mapped && backend->renewSeconds() > 0)
                renewAt = Clock::now() + std::chrono::seconds(backend->renewSeconds());
        } else if (auto e = backend->unmap()) {
            post(*e);
        }
        lock.lock();
    }
    lock.unlock();
    // Removes the mappings on the way out; the event it returns is dropped.
    backend->unmap();
}

}  // namespace vk
