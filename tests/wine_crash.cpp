// A program that dies of a read through a null pointer, an exception it does not handle: the
// Windows tests' proof that Wine's report of a crash, with the function's name and line, reaches
// the run that met it (wine_crash_test.py).

namespace {

struct Node {
    int value;
    const Node* next;
};

__attribute__((noinline)) int crashOnPurpose(const Node* node)
{
    return node->next->value;
}

} // namespace

int main(int argc, char**)
{
    const Node last{1, nullptr};
    // The compiler cannot tell that the node read through is null.
    return crashOnPurpose(argc > 100 ? &last : nullptr);
}
