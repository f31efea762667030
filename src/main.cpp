// Process entry; the run step replaces this placeholder.
int main() { return 0; }
