// A counting global operator new for the allocation test. Its own file, so the compiler
// cannot inline it into callers and mistake the malloc/free pairing for a mismatch.
#include <cstdlib>
#include <new>

long g_news = 0;
bool g_count_news = false;

void* operator new(std::size_t n) {
    if (g_count_news) ++g_news;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
