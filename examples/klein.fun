# A Klein bottle in its figure-eight form: it passes through itself
0.22*(2+cos(u/2)*sin(v)-sin(u/2)*sin(2*v))*cos(u)
0.22*(2+cos(u/2)*sin(v)-sin(u/2)*sin(2*v))*sin(u)
0.22*(sin(u/2)*sin(v)+cos(u/2)*sin(2*v))
0.000000
6.283185
0.000000
6.283185
30
60
