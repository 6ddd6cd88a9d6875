// The floor of a one-unit status read as a whole process: connect to the
// wall on loopback, send the status request to unit 1, read until the
// answer frame is whole (its length byte says how long), exit. No option,
// no engine: what any program that reads a status pays.
//   novu_status_floor PORT
#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: novu_status_floor PORT\n");
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(std::atoi(argv[1])));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return 1;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The status request to unit 1, as novu-cli --trace shows it.
    const uint8_t frame[] = {0x02, 0x87, 0x02, 0x01, 0x01, 0x03};
    if (write(fd, frame, sizeof frame) != ssize_t(sizeof frame))
        return 1;
    uint8_t in[512];
    std::size_t got = 0;
    while (got < sizeof in) {
        const ssize_t n = read(fd, in + got, sizeof in - got);
        if (n <= 0)
            return 1;
        got += std::size_t(n);
        if (got >= 3 && got >= std::size_t(in[2]) + 5)
            break;
    }
    std::printf("%zu bytes\n", got);
    return 0;
}
