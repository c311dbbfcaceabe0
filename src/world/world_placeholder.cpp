// replaced by the world implementation
