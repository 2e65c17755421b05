// Anchor of the shared test precompiled header.
