// A stand-in for the game's companion program in the Windows tests: a real Windows program
// that the client can start, and that ends at once.
int main() { return 0; }
