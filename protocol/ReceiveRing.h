// The serial receive ring: a single-producer, single-consumer byte queue.
// The watch thread stores chunks and moves m_head; the UI thread drains and
// moves m_tail. One slot always stays empty, so head == tail means empty.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace novu {

class ReceiveRing {
  public:
    static constexpr int Capacity = 4192;

    // Bytes held, as either side counts them.
    int Held() const {
        const int head = m_head.load(std::memory_order_acquire);
        const int tail = m_tail.load(std::memory_order_acquire);
        return (head - tail + Capacity) % Capacity;
    }
    int FreeSpace() const { return Capacity - Held(); }

    // Producer side. A chunk that is not smaller than the free space is
    // dropped whole and false is returned; the caller reports it.
    bool StoreChunk(const uint8_t* data, std::size_t count) {
        const int tail = m_tail.load(std::memory_order_acquire);
        const int head = m_head.load(std::memory_order_relaxed);
        const int held = (head - tail + Capacity) % Capacity;
        if (count >= std::size_t(Capacity - held)) {
            return false;
        }
        if (count == 0) {
            return true; // an empty read: nothing to store, and no memcpy from null
        }
        // At most two pieces: up to the end of the buffer, then from its start.
        const std::size_t first = std::min(count, std::size_t(Capacity - head));
        std::memcpy(m_ring.data() + head, data, first);
        std::memcpy(m_ring.data(), data + first, count - first);
        // The bytes are in place before the index moves past them.
        m_head.store(int((std::size_t(head) + count) % Capacity), std::memory_order_release);
        return true;
    }

    // Consumer side: moves at most max bytes into out and returns the count.
    // What does not fit stays in the ring for the next drain.
    std::size_t Drain(uint8_t* out, std::size_t max) {
        const int head = m_head.load(std::memory_order_acquire);
        const int tail = m_tail.load(std::memory_order_relaxed);
        const std::size_t held = std::size_t((head - tail + Capacity) % Capacity);
        const std::size_t n = std::min(held, max);
        if (n == 0) {
            return 0;
        }
        const std::size_t first = std::min(n, std::size_t(Capacity - tail));
        std::memcpy(out, m_ring.data() + tail, first);
        std::memcpy(out + first, m_ring.data(), n - first);
        m_tail.store(int((std::size_t(tail) + n) % Capacity), std::memory_order_release);
        return n;
    }

    int Head() const { return m_head.load(std::memory_order_acquire); }
    int Tail() const { return m_tail.load(std::memory_order_acquire); }

  private:
    std::array<uint8_t, Capacity> m_ring{};
    std::atomic<int> m_head{0};
    std::atomic<int> m_tail{0};
};

} // namespace novu
