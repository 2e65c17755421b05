// Anchor of the Qt precompiled header that every library of the program reuses.
