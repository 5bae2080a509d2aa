set kept "before the kill"
exec kill -KILL [pid]
