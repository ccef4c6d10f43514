// The yardstick: a program of this build that does nothing.
int main() { return 0; }
