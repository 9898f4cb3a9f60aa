// A bounded stand-in for libFuzzer's driver (g++ has none): runs the target on every seed file, then
// on random mutations of them, for a fixed number of runs or seconds, with a fixed random seed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Bytes that matter to the decoder, offered more often than chance would.
constexpr char kInteresting[] = "%&=+;\r\n\x7f\xc3\xa9\xe2\x80\xa8\xf0\x9f\xa6\x96\xff\xc0\xed\xa0\x80";
constexpr size_t kMaxInput = 9000; // a little past the body limit
constexpr unsigned kDefaultSeed = 20240601;

void run(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

std::string mutate(std::string s, std::mt19937_64& rng) {
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 6) {
        case 0: // insert an interesting byte
            s.insert(s.begin() + static_cast<ptrdiff_t>(pick(s.size() + 1)),
                     kInteresting[pick(sizeof kInteresting - 1)]);
            break;
        case 1: // insert a random byte
            s.insert(s.begin() + static_cast<ptrdiff_t>(pick(s.size() + 1)), static_cast<char>(rng()));
            break;
        case 2: // erase a byte
            if (!s.empty()) s.erase(pick(s.size()), 1);
            break;
        case 3: // flip a bit
            if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << (rng() % 8));
            break;
        case 4: // duplicate a slice
            if (!s.empty()) {
                size_t at = pick(s.size());
                s.insert(pick(s.size() + 1), s.substr(at, 1 + pick(16)));
            }
            break;
        default: // a percent escape with random digits
            s.insert(pick(s.size() + 1), "%" + std::string(1, "0123456789abcdefXYZ"[pick(19)]) +
                                             std::string(1, "0123456789ABCDEFxyz"[pick(19)]));
        }
    }
    if (s.size() > kMaxInput) s.resize(kMaxInput);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    std::string seedDir;
    long runs = 100000;
    double maxSeconds = 30;
    unsigned seed = kDefaultSeed;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--seeds")
            seedDir = argv[i + 1];
        else if (a == "--runs")
            runs = std::atol(argv[i + 1]);
        else if (a == "--max-seconds")
            maxSeconds = std::atof(argv[i + 1]);
        else if (a == "--seed")
            seed = static_cast<unsigned>(std::atol(argv[i + 1]));
    }
    std::vector<std::string> corpus;
    if (!seedDir.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(seedDir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    if (corpus.empty()) corpus.push_back("f=l&pid=");
    for (const auto& s : corpus) run(s);

    std::mt19937_64 rng(seed);
    auto start = std::chrono::steady_clock::now();
    long done = 0;
    for (; done < runs; ++done) {
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed.count() > maxSeconds) break;
        std::string input = mutate(corpus[static_cast<size_t>(rng() % corpus.size())], rng);
        run(input);
        // Inputs that survive grow the corpus a little, so mutations stack up over the run.
        if (rng() % 64 == 0 && corpus.size() < 4096) corpus.push_back(std::move(input));
    }
    std::printf("fuzz: %zu seeds, %ld mutated inputs, no failure\n", corpus.size(), done);
    return 0;
}
