// A sound module that loads, has the entry point, and gives no sound without saying why.
extern "C" __attribute__((visibility("default"))) void* beadsnake_open_sound_v1(const void*) {
    return nullptr;
}
