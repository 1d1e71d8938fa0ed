// A tiny executable that only exists to carry a version record for the tests.
int main()
{
    return 0;
}
